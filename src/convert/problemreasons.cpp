#include "convert/problemreasons.h"

#include "core/nativepath.h"
#include "util/paths.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

namespace kestrune {

namespace {

// Less free space than this in the working folder means its disk, not the file, failed a page:
// a page's picture needs a few megabytes.
constexpr qint64 NearlyFullBytes = 16 * 1024 * 1024;

// The system's own words for an error number, as the file routines and libzip put them into
// their failure texts (all in this process's language).
bool saysError(const QString &failure, int error)
{
    return failure.contains(qt_error_string(error), Qt::CaseInsensitive);
}

bool saysNoPermission(const QString &failure)
{
    return saysError(failure, EACCES) || saysError(failure, EPERM) || saysError(failure, EROFS);
}

bool isTiffSignature(const QByteArray &head)
{
    return head.startsWith(QByteArrayLiteral("II*\0")) || head.startsWith(QByteArrayLiteral("MM\0*"))
        || head.startsWith(QByteArrayLiteral("II+\0")) || head.startsWith(QByteArrayLiteral("MM\0+"));
}

} // namespace

bool saysDiskFull(const QString &failure)
{
    return saysError(failure, ENOSPC) || saysError(failure, EDQUOT);
}

QString unreadableFileReason(const QString &path)
{
    if (!FileExists(path))
        return QStringLiteral("file not found");
    if (FolderExists(path))
        return QStringLiteral("a folder, not a file");
    QFile file;
    QString error;
    if (!openNative(file, path, QIODevice::ReadOnly, &error))
        return QStringLiteral("cannot be read: ") + error;
    if (file.size() == 0)
        return QStringLiteral("empty file");
    if (!isTiffSignature(file.read(4)))
        return QStringLiteral("not a TIFF file");
    return QStringLiteral("damaged: no page can be read");
}

QString copyFailureReason(const QString &failure, const QString &source, const QString &workingFolder)
{
    const QStorageInfo storage(workingFolder);
    const bool noRoom = storage.isValid() && storage.bytesAvailable() < QFileInfo(source).size();
    if (saysDiskFull(failure) || noRoom)
        return QStringLiteral("could not be copied: the temporary folder is full");
    if (saysNoPermission(failure))
        return QStringLiteral("could not be copied: no permission to write in the temporary folder");
    return QStringLiteral("could not be copied: ") + failure;
}

QString workingFolderReason(const QString &failure)
{
    if (saysDiskFull(failure))
        return QStringLiteral("not converted: the temporary folder is full");
    if (saysNoPermission(failure))
        return QStringLiteral("not converted: no permission to write in the temporary folder");
    return QStringLiteral("not converted: ") + failure;
}

QString pageFailureReason(int firstFailedPage, const QString &workingFolder)
{
    const QStorageInfo storage(workingFolder);
    if (storage.isValid() && storage.bytesAvailable() < NearlyFullBytes)
        return QStringLiteral("pages could not be converted: the temporary folder is full");
    return QStringLiteral("damaged at page %1").arg(firstFailedPage);
}

QString saveFailureReason(const QString &outputPath, const QString &failure)
{
    const QFileInfo target(outputPath);
    const QFileInfo folder(target.absolutePath());
    if (saysDiskFull(failure))
        return QStringLiteral("the disk is full: free some space or choose another folder");
    if (!folder.isDir())
        return QStringLiteral("the folder does not exist: choose another folder");
    if (target.isDir())
        return QStringLiteral("a folder has this name: rename it or choose another folder");
    if (saysError(failure, EFBIG))
        return QStringLiteral("the document is larger than this disk or account allows: choose another folder");
    if (target.isFile() && !target.isWritable())
        return QStringLiteral("the document there is read-only: make it writable or choose another folder");
    if (saysNoPermission(failure) || !folder.isWritable())
        return QStringLiteral("no permission to write in this folder: choose another folder");
    return failure;
}

} // namespace kestrune
