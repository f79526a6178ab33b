#pragma once

#include "util/folderalias.h"

#include <QLockFile>
#include <QString>
#include <QStringList>

#include <memory>

namespace kestrune {

// Work files of this process carry a fresh name in a folder and a lock file that records this
// process, so that removeAbandonedWork() can find them by the lock's dead owner when the process
// dies first. X in the names below: random letters and digits.

// A private work folder "kestrune-<purpose>-XXXXXX", owner-only, its lock inside it. The folder
// and everything in it belong to the claim for as long as it lives.
class WorkFolderClaim
{
public:
    // Makes the folder and locks it; nullptr with the reason in *error on failure.
    static std::unique_ptr<WorkFolderClaim> make(const QString &parent, const QString &purpose, QString *error);
    // Removes the folder with everything in it.
    ~WorkFolderClaim();
    WorkFolderClaim(const WorkFolderClaim &) = delete;
    WorkFolderClaim &operator=(const WorkFolderClaim &) = delete;

    // Absolute path of the folder, with "/" separators.
    const QString &path() const { return m_path; }
    // Empties the folder, keeping it and its lock (and the record of recordPartialFilesIn).
    void removeContent();
    // Notes in the folder that this process may leave partial files (PartialFileClaim) in
    // another folder, so that removeAbandonedWork, finding this folder abandoned, removes those too.
    void recordPartialFilesIn(const QString &folder);

private:
    WorkFolderClaim(QString path, std::unique_ptr<QLockFile> lock);

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QStringList m_recorded;
};

// The name of a hidden partial file ".<name>.kestrune-XXXXXX" beside fileName, its lock
// "<partial>.lock" beside it. The file itself is the caller's to write.
class PartialFileClaim
{
public:
    // Claims the name; nullptr with the reason in *error on failure.
    static std::unique_ptr<PartialFileClaim> make(const QString &folder, const QString &fileName, QString *error);
    // Removes the partial file when it is still there (it was not renamed into place), then the lock.
    ~PartialFileClaim();
    PartialFileClaim(const PartialFileClaim &) = delete;
    PartialFileClaim &operator=(const PartialFileClaim &) = delete;

    // Absolute path of the partial file, with "/" separators (through the folder's alias, when
    // the folder needs one).
    const QString &path() const { return m_path; }
    // The folder the claim was made in, as it was given.
    const QString &folder() const { return m_folder; }

private:
    PartialFileClaim(QString folder, std::unique_ptr<FolderAlias> alias, QString path, std::unique_ptr<QLockFile> lock);

    QString m_folder;
    std::unique_ptr<FolderAlias> m_alias;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// Removes the work files in folder whose claim's owner is no longer running: only names of the
// two forms above whose lock was written by a process that has ended, and only files and
// folders of the current user; symbolic links are never followed. An abandoned work folder's
// record of other folders (recordPartialFilesIn) has the abandoned partial files there removed
// too. Everything else is left alone. Nothing is reported: clearing up after another process
// must never stop this one.
void removeAbandonedWork(const QString &folder);

} // namespace kestrune
