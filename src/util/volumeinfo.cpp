#include "util/volumeinfo.h"

#include <QFile>

#include <cerrno>
#include <system_error>

#ifdef Q_OS_LINUX
#include <sys/vfs.h>
#endif
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/statvfs.h>
#endif
#ifndef Q_OS_LINUX
#include <QStorageInfo>
#endif

namespace kestrune {

namespace {

// A write that stops with less room than this left was stopped by the full disk: file systems
// keep a little back for their own records.
constexpr qint64 FullDiskBytes = 1 << 20;

} // namespace

qint64 freeBytes(const QString &path)
{
#ifdef Q_OS_UNIX
    struct statvfs volume{};
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0)
        return -1;
    return qint64(volume.f_bavail) * qint64(volume.f_frsize);
#else
    const QStorageInfo storage(path);
    return storage.isValid() ? storage.bytesAvailable() : -1;
#endif
}

bool onSameVolume(const QString &first, const QString &second)
{
#ifdef Q_OS_UNIX
    struct stat a{};
    struct stat b{};
    return ::stat(QFile::encodeName(first).constData(), &a) == 0 && ::stat(QFile::encodeName(second).constData(), &b) == 0
        && a.st_dev == b.st_dev;
#else
    const QStorageInfo a(first);
    const QStorageInfo b(second);
    return a.isValid() && b.isValid() && a.rootPath() == b.rootPath();
#endif
}

bool onLocalDisk(const QString &path)
{
#ifdef Q_OS_LINUX
    // The kernel's magic numbers of file systems served over a network or by a program.
    static constexpr unsigned long Remote[] = {
        0x6969,     // NFS
        0x517b,     // SMB
        0xff534d42, // CIFS
        0xfe534d42, // SMB2
        0x01021997, // 9P
        0x65735546, // FUSE
        0x73757245, // Coda
        0x5346414f, // AFS
        0x00c36400, // Ceph
        0x0bd00bd0, // Lustre
        0x47504653, // GPFS
        0x01161970, // GFS2
        0x7461636f, // OCFS2
    };
    struct statfs volume{};
    if (::statfs(QFile::encodeName(path).constData(), &volume) != 0)
        return false;
    for (const unsigned long type : Remote) {
        if ((static_cast<unsigned long>(volume.f_type) & 0xffffffffUL) == type)
            return false;
    }
    return true;
#else
    const QStorageInfo storage(path);
    const QByteArray type = storage.fileSystemType().toLower();
    return storage.isValid() && !type.startsWith("nfs") && !type.startsWith("smb") && !type.startsWith("cifs")
        && !type.startsWith("fuse");
#endif
}

bool runsPrograms(const QString &path)
{
#ifdef Q_OS_UNIX
    struct statvfs volume{};
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0)
        return true; // nothing known against it: trying to run shows what is wrong
    return (volume.f_flag & ST_NOEXEC) == 0;
#else
    Q_UNUSED(path);
    return true;
#endif
}

QString systemErrorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QString shortWriteText(int error, const QString &folder, const QString &fallback)
{
    if (error != 0)
        return systemErrorText(error);
    const qint64 free = freeBytes(folder);
    if (free >= 0 && free < FullDiskBytes)
        return systemErrorText(ENOSPC);
    return fallback;
}

} // namespace kestrune
