#include "util/workclaim.h"

#include "core/nativepath.h"
#include "util/volumeinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrune {

namespace {

const QString FolderLockName = QStringLiteral(".kestrune.lock");
// Folders where the claim's process may have left partial files, one absolute path a line (UTF-8).
const QString ElsewhereRecordName = QStringLiteral(".kestrune.elsewhere");
const QString LockSuffix = QStringLiteral(".lock");
constexpr int SuffixLength = 6;
constexpr int Attempts = 16; // outlasts any chance collision; a folder refusing every name fails fast
// Room left in a 255-byte file name for the partial file's dots, marker, suffix, lock and the
// zip library's own temporary suffix.
constexpr qsizetype MaxEmbeddedNameBytes = 200;
constexpr QDir::Filters EveryEntry = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

QString randomSuffix()
{
    static const QString characters =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString suffix;
    for (int i = 0; i < SuffixLength; ++i)
        suffix.append(characters.at(QRandomGenerator::global()->bounded(int(characters.size()))));
    return suffix;
}

bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink(); // a dangling link still takes the name
}

// Only what this user made may go: another user's file, or a link that points elsewhere, stays.
bool ownedByCurrentUser(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status{};
    return ::lstat(pathBytes(path).constData(), &status) == 0 && !S_ISLNK(status.st_mode)
           && status.st_uid == ::geteuid();
#else
    // The temporary folder is the user's own; permissions elsewhere are not owner ids.
    return !QFileInfo(path).isSymLink();
#endif
}

void removeEntry(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively(); // never descends into links
    else
        QFile::remove(path);
}

// Everything in a claimed folder but its lock, then the lock, then the folder: a crash part way
// leaves the folder still claimed until its lock is gone.
void removeContentButLock(const QString &folder, bool keepRecord = false)
{
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(EveryEntry)) {
        if (entry != FolderLockName && !(keepRecord && entry == ElsewhereRecordName))
            removeEntry(dir.absoluteFilePath(entry));
    }
}

std::unique_ptr<QLockFile> takeLock(const QString &lockPath)
{
    auto lock = std::make_unique<QLockFile>(lockPath);
    lock->setStaleLockTime(0); // only a dead owner makes a lock stale, never its age
    if (!lock->tryLock(0))
        return nullptr;
    return lock;
}

QString lockFailure(const QLockFile &lock, int savedErrno)
{
    // A lock refused on a read-only disk says so, not "Permission denied".
    if (savedErrno != 0)
        return systemErrorText(savedErrno);
    if (lock.error() == QLockFile::PermissionError)
        return systemErrorText(EACCES);
    return QStringLiteral("the lock cannot be made");
}

QString embeddedFileName(const QString &fileName)
{
    // Shown form: the claim's own name is always valid UTF-8, whatever bytes the document's name holds.
    QString embedded = shownPath(fileName);
    while (embedded.toUtf8().size() > MaxEmbeddedNameBytes) {
        embedded.chop(1);
        if (!embedded.isEmpty() && embedded.back().isHighSurrogate())
            embedded.chop(1);
    }
    return embedded;
}

void removeAbandonedPartialFiles(const QDir &folder);

void removeAbandonedFolder(const QString &path)
{
    const QString lockPath = path + u'/' + FolderLockName;
    if (!ownedByCurrentUser(path) || !ownedByCurrentUser(lockPath))
        return; // no lock: a folder being made right now, or none of ours
    std::unique_ptr<QLockFile> lock = takeLock(lockPath);
    if (!lock)
        return; // its owner still runs, or the lock is none of ours
    const QString record = path + u'/' + ElsewhereRecordName;
    if (ownedByCurrentUser(record)) {
        QFile file(record);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (!line.isEmpty())
                    removeAbandonedPartialFiles(QDir(FolderAlias(pathFromBytes(line)).path()));
            }
        }
    }
    removeContentButLock(path);
    lock.reset();
    QDir().rmdir(path);
}

void removeAbandonedPartialFile(const QDir &folder, const QString &lockName)
{
    const QString lockPath = folder.absoluteFilePath(lockName);
    if (!ownedByCurrentUser(lockPath))
        return;
    std::unique_ptr<QLockFile> lock = takeLock(lockPath);
    if (!lock)
        return;
    // The partial file, and the zip library's own temporary "<partial>.XXXXXX" beside it.
    const QString partial = lockName.chopped(LockSuffix.size());
    for (const QString &entry : folder.entryList(EveryEntry)) {
        const QString path = folder.absoluteFilePath(entry);
        if ((entry == partial || (entry.startsWith(partial + u'.') && entry != lockName)) && ownedByCurrentUser(path)
            && !QFileInfo(path).isDir())
            QFile::remove(path);
    }
}

void removeAbandonedPartialFiles(const QDir &folder)
{
    static const QRegularExpression partialLock(
        QStringLiteral("^\\..+\\.kestrune-[A-Za-z0-9]{%1}\\.lock$").arg(SuffixLength),
        QRegularExpression::DotMatchesEverythingOption);
    const QStringList locks = folder.entryList({QStringLiteral(".*.kestrune-*.lock")},
                                               QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : locks) {
        if (partialLock.match(entry).hasMatch())
            removeAbandonedPartialFile(folder, entry);
    }
}

} // namespace

WorkFolderClaim::WorkFolderClaim(QString path, std::unique_ptr<QLockFile> lock)
    : m_path(std::move(path)), m_lock(std::move(lock))
{
}

WorkFolderClaim::~WorkFolderClaim()
{
    removeContentButLock(m_path);
    m_lock.reset();
    QDir().rmdir(m_path);
}

void WorkFolderClaim::removeContent()
{
    removeContentButLock(m_path, true);
}

void WorkFolderClaim::recordPartialFilesIn(const QString &folder)
{
    const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (m_recorded.contains(absolute))
        return;
    QFile file(m_path + u'/' + ElsewhereRecordName);
    // Nothing is reported: without the record, a later save into that folder still removes what
    // a dead run left there.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(pathBytes(absolute) + '\n') > 0)
        m_recorded << absolute;
}

PartialFileClaim::PartialFileClaim(QString folder, std::unique_ptr<FolderAlias> alias, QString path,
                                   std::unique_ptr<QLockFile> lock)
    : m_folder(std::move(folder)), m_alias(std::move(alias)), m_path(std::move(path)), m_lock(std::move(lock))
{
}

PartialFileClaim::~PartialFileClaim()
{
    QFile::remove(m_path);
    m_lock.reset();
}

std::unique_ptr<WorkFolderClaim> WorkFolderClaim::make(const QString &parent, const QString &purpose, QString *error)
{
    const QDir dir(parent);
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const QString path = QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("kestrune-%1-").arg(purpose) + randomSuffix()));
        errno = 0;
        if (!QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            if (errno == EEXIST)
                continue;
            *error = errno != 0 ? qt_error_string(errno) : QStringLiteral("the folder cannot be created");
            return nullptr;
        }
        std::unique_ptr<QLockFile> lock = takeLock(path + u'/' + FolderLockName);
        if (!lock) {
            *error = QStringLiteral("its lock cannot be made");
            QDir().rmdir(path);
            return nullptr;
        }
        return std::unique_ptr<WorkFolderClaim>(new WorkFolderClaim(path, std::move(lock)));
    }
    *error = QStringLiteral("no unused name was found");
    return nullptr;
}

std::unique_ptr<PartialFileClaim> PartialFileClaim::make(const QString &folder, const QString &fileName, QString *error)
{
    auto alias = std::make_unique<FolderAlias>(folder);
    const QDir dir(alias->path());
    const QString prefix = u'.' + embeddedFileName(fileName) + QStringLiteral(".kestrune-");
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const QString path = QDir::cleanPath(dir.absoluteFilePath(prefix + randomSuffix()));
        if (entryExists(path) || entryExists(path + LockSuffix))
            continue;
        auto lock = std::make_unique<QLockFile>(path + LockSuffix);
        lock->setStaleLockTime(0);
        errno = 0;
        if (lock->tryLock(0)) {
            if (!entryExists(path))
                return std::unique_ptr<PartialFileClaim>(
                    new PartialFileClaim(folder, std::move(alias), path, std::move(lock)));
            continue; // someone else's file took the name meanwhile; it is none of ours to remove
        }
        if (lock->error() != QLockFile::LockFailedError) {
            *error = lockFailure(*lock, errno);
            return nullptr;
        }
    }
    *error = QStringLiteral("no unused name was found");
    return nullptr;
}

void removeAbandonedWork(const QString &folder)
{
    static const QRegularExpression workFolder(QStringLiteral("^kestrune-[a-z]+-[A-Za-z0-9]{%1}$").arg(SuffixLength));
    const QDir dir(folder);
    const QStringList entries = dir.entryList({QStringLiteral("kestrune-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        if (workFolder.match(entry).hasMatch())
            removeAbandonedFolder(dir.absoluteFilePath(entry));
    }
    removeAbandonedPartialFiles(dir);
}

} // namespace kestrune
