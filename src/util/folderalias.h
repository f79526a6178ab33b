#pragma once

#include <QString>

namespace kestrune {

// Qt's file classes cannot name a folder whose path holds bytes that are not UTF-8 (see
// nativepath.h). Opened by its own bytes, such a folder stays reachable as /proc/self/fd/N, a name
// every file class can use, for as long as its alias lives.
class FolderAlias
{
public:
    explicit FolderAlias(const QString &folder);
    ~FolderAlias();
    FolderAlias(const FolderAlias &) = delete;
    FolderAlias &operator=(const FolderAlias &) = delete;

    // The name to give file classes: the folder itself when it needs no alias or none can be made.
    const QString &path() const { return m_path; }

private:
    QString m_path;
    int m_descriptor = -1;
};

} // namespace kestrune
