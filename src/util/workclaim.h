#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace kestrune {

// A fresh name in a folder for work files of this process, claimed by a lock file that records
// this process: a private work folder ("kestrune-<purpose>-XXXXXX", the lock inside it) or a
// hidden partial file (".<name>.kestrune-XXXXXX", the lock "<partial>.lock" beside it). The files
// belong to the claim for as long as it lives. When the process dies first, removeAbandonedWork()
// finds them by the lock's dead owner. X: random letters and digits.
class WorkClaim
{
public:
    // Makes the folder, owner-only, and locks it; nullptr with the reason in *error on failure.
    static std::unique_ptr<WorkClaim> makeFolder(const QString &parent, const QString &purpose, QString *error);
    // Claims a partial file's name beside fileName; the file itself is the caller's to write.
    static std::unique_ptr<WorkClaim> claimPartialFile(const QString &folder, const QString &fileName, QString *error);
    // Releases the claim. A claimed folder goes with everything in it; a partial file that is
    // still there is removed.
    ~WorkClaim();

    WorkClaim(const WorkClaim &) = delete;
    WorkClaim &operator=(const WorkClaim &) = delete;

    // Absolute path of the folder or partial file, with "/" separators.
    const QString &path() const { return m_path; }
    // Empties a claimed folder, keeping it and its lock.
    void removeFolderContent();

private:
    enum class Kind : quint8 { Folder, PartialFile };
    WorkClaim(Kind kind, QString path, std::unique_ptr<QLockFile> lock);

    Kind m_kind;
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// Removes the work files in folder whose claim's owner is no longer running: only names of the
// two forms above whose lock was written by a process that has ended, and only files and
// folders of the current user; symbolic links are never followed. Everything else is left alone.
// Nothing is reported: clearing up after another process must never stop this one.
void removeAbandonedWork(const QString &folder);

} // namespace kestrune
