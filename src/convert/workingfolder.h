#pragma once

#include "platform/platform.h"

#include <QString>
#include <QTemporaryDir>

namespace kestrune {

// The temporary folder: the environment's "TEMP" when it names an existing folder, otherwise
// the platform's temporary folder.
QString temporaryFolder(Platform &platform);

// The private folder of one conversion run, created afresh inside the temporary folder with a
// unique name and owner-only permissions, so nothing another user or an earlier run left in the
// shared temporary folder can be picked up. Removed with everything in it when the run ends.
class WorkingFolder
{
public:
    // Throws AppError when the folder cannot be created.
    explicit WorkingFolder(Platform &platform);
    ~WorkingFolder();

    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    // Native path without a trailing separator.
    const QString &path() const { return m_path; }
    void remove();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace kestrune
