#include "util/filecopy.h"

#include "core/nativepath.h"
#include "util/volumeinfo.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_LINUX
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kestrune {

namespace {

#ifdef Q_OS_LINUX
enum class KernelCopy { Done, Unsupported, Failed };

// Shares the blocks (FICLONE) or copies inside the kernel (copy_file_range). Unsupported, with
// nothing copied, where neither works between these two files (another file system, say).
KernelCopy copyInKernel(const QFile &from, const QFile &to, QString *error)
{
    const int in = from.handle();
    const int out = to.handle();
    if (::ioctl(out, FICLONE, in) == 0)
        return KernelCopy::Done;
    for (bool first = true;; first = false) {
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(1) << 30, 0);
        if (copied == 0)
            return KernelCopy::Done;
        if (copied < 0) {
            if (first && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
                return KernelCopy::Unsupported;
            *error = qt_error_string(errno);
            return KernelCopy::Failed;
        }
    }
}
#endif

// A copy that would leave less room than this beside it cannot be made: the file system keeps
// some for its own records.
constexpr qint64 CopySlackBytes = qint64(1) << 20;

// A copy that cannot read its source says so, so that the folder it was to go to is not blamed.
bool unreadable(QString *error)
{
    *error = QStringLiteral("the file cannot be read: ") + *error;
    return false;
}

} // namespace

bool copyWorkFile(const QString &source, const QString &destination, QString *error)
{
    constexpr qint64 ChunkBytes = 1 << 20;
    QFile from;
    QFile to;
    // Only a file this copy made is removed, never one that was there before.
    const auto removeMade = [&] {
        to.close();
        ::unlink(pathBytes(destination).constData());
    };
    const auto failed = [&](const QFile &file) {
        *error = file.errorString();
        if (to.isOpen())
            removeMade();
        return false;
    };
    if (!openNative(from, source, QIODevice::ReadOnly | QIODevice::Unbuffered, error))
        return unreadable(error);
    if (!openNative(to, destination, QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, error))
        return false;
#ifdef Q_OS_LINUX
    switch (copyInKernel(from, to, error)) {
    case KernelCopy::Done:
        return true;
    case KernelCopy::Failed:
        removeMade();
        return false;
    case KernelCopy::Unsupported:
        break;
    }
#endif
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    for (qint64 read = 0; (read = from.read(chunk.data(), ChunkBytes)) != 0;) {
        if (read < 0)
            return failed(from);
        errno = 0;
        if (to.write(chunk.constData(), read) != read) {
            // A short write leaves the file without an error of its own: the system's error says why.
            const QString reason = shortWriteText(errno, QFileInfo(destination).absolutePath(), to.errorString());
            failed(to);
            *error = reason;
            return false;
        }
    }
    to.close();
    if (to.error() != QFileDevice::NoError)
        return failed(to);
    return true;
}

bool shareWorkFile(const QString &source, const QString &destination, QString *error)
{
#ifdef Q_OS_UNIX
    // A link can be made to a file its reader may not read; that is found out here, as a copy would.
    QFile readable;
    if (!openNative(readable, source, QIODevice::ReadOnly, error))
        return unreadable(error);
    // A symbolic link is followed, so the new name is the file itself and not a second link.
    if (::linkat(AT_FDCWD, pathBytes(source).constData(), AT_FDCWD, pathBytes(destination).constData(),
                 AT_SYMLINK_FOLLOW) == 0)
        return true;
    // A file too large to be copied there is read where it lies, through a symbolic link, when it
    // lies on a disk of this machine: it is not going to vanish under the run, and reading it
    // there costs no room at all.
    const qint64 free = freeBytes(QFileInfo(destination).absolutePath());
    if (free >= 0 && free < readable.size() + CopySlackBytes && onLocalDisk(source)) {
        const QByteArray target = pathBytes(QFileInfo(source).absoluteFilePath());
        if (::symlink(target.constData(), pathBytes(destination).constData()) == 0)
            return true;
    }
#endif
    return copyWorkFile(source, destination, error);
}

bool fitsAsWorkFile(const QString &source, const QString &folder)
{
    if (onSameVolume(source, folder) || onLocalDisk(source))
        return true;
    const qint64 free = freeBytes(folder);
    return free < 0 || free >= QFileInfo(source).size() + CopySlackBytes;
}

} // namespace kestrune
