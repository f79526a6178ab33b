#pragma once

#include "util/workclaim.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kestrune {

// Where temporary files may go, in the order to try: preferred (skipped when empty), the
// platform's temporary folder, then the system's own (/tmp on POSIX). The platform's folder
// comes back empty when TMPDIR names a missing folder, and an empty folder must never turn
// into the root of the file system.
QStringList temporaryFolderCandidates(const QString &preferred);

// A folder of this process's own, "kestrune-<purpose>-XXXXXX" with owner-only permissions, made
// in the first of the given folders where that works and claimed so that an abandoned one can
// be removed later. Work files left by ended processes are removed from that folder first.
class PrivateFolder
{
public:
    // Why a folder cannot serve for the purpose although one can be made there; "" when it can.
    using Judge = std::function<QString(const QString &folder)>;

    // judge, when given, passes over the candidates it finds a reason against.
    PrivateFolder(const QStringList &candidates, const QString &purpose, const Judge &judge = {});
    ~PrivateFolder();

    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    bool isValid() const { return m_claim != nullptr; }
    // Why no folder could be made: "in <folder>: <reason>" for each folder tried, joined by "; ".
    const QString &errorString() const { return m_error; }
    // The candidates tried before the one used, each as "<folder> (<reason>)".
    const QStringList &passedOver() const { return m_passedOver; }
    // Absolute path with "/" separators; empty when not valid or removed.
    QString path() const;
    QString filePath(const QString &name) const;
    // Removes everything in the folder, keeping the folder.
    void clear();
    // See WorkFolderClaim::recordPartialFilesIn.
    void recordPartialFilesIn(const QString &folder);
    // Removes the folder with everything in it, read-only files too.
    void remove();

private:
    std::unique_ptr<WorkFolderClaim> m_claim;
    QString m_error;
    QStringList m_passedOver;
};

} // namespace kestrune
