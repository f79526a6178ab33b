/*
 * Builds the one-line reasons a user sees for files, pages and documents that failed. Each reason
 * comes from two sources: the failure text, matched against the system's own wording for an error
 * number, and the file or folder as it is now. Each function tries its causes in a fixed order and
 * falls back on the raw failure text; that order decides the blame, so a source that cannot be
 * read is reported before a full temporary folder. pageFailureReason groups one file's failed
 * pages by reason and caps its line with MaxReasons and MaxPageNumbers.
 */
#include "convert/problemreasons.h"

#include "core/nativepath.h"
#include "util/paths.h"
#include "util/volumeinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <cerrno>

namespace kestrune {

namespace {

// Less free space than this in the working folder means its disk, not the file, failed a page:
// a page's picture needs a few megabytes.
constexpr qint64 NearlyFullBytes = 16 * 1024 * 1024;
// A file's reason names this many different causes and this many pages for each, so one damaged
// file of thousands of pages still makes a line a user can read.
constexpr qsizetype MaxReasons = 3;
constexpr qsizetype MaxPageNumbers = 5;

// The system's own words for an error number, as the file routines and the zip library put them
// into their failure texts (all in this process's language).
bool saysError(const QString &failure, int error)
{
    // A case-insensitive substring test, so it matches whatever the failing routine wrote around
    // the system's message, as long as both use the same language.
    return failure.contains(systemErrorText(error), Qt::CaseInsensitive);
}

bool saysNoPermission(const QString &failure)
{
    // Both error numbers count, since systems report a refused write with either.
    return saysError(failure, EACCES) || saysError(failure, EPERM);
}

bool saysReadOnlyDisk(const QString &failure)
{
    return saysError(failure, EROFS);
}

bool isTiffSignature(const QByteArray &head)
{
    // Accepts the four-byte headers of classic TIFF and BigTIFF in either byte order; anything
    // else is "not a TIFF file".
    return head.startsWith(QByteArrayLiteral("II*\0")) || head.startsWith(QByteArrayLiteral("MM\0*"))
        || head.startsWith(QByteArrayLiteral("II+\0")) || head.startsWith(QByteArrayLiteral("MM\0+"));
}

} // namespace

QString keptDocumentReason(const QString &document)
{
    return QStringLiteral("its document %1 exists and was kept").arg(document);
}

bool saysDiskFull(const QString &failure)
{
    return saysError(failure, ENOSPC) || saysError(failure, EDQUOT);
}

QString unreadableFileReason(const QString &path)
{
    // The checks run from the path down to the file's first bytes, and the first that fails names
    // the reason, so a missing file is never called empty.
    if (const QString unreachable = unreachableReason(path); !unreachable.isEmpty())
        return QStringLiteral("cannot be read: ") + unreachable;
    if (!fileExists(path))
        return QStringLiteral("file not found");
    if (folderExists(path))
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

QString copyFailureReason(const QString &failure, const QString &source, const QString &temporaryFolder)
{
    // A file that cannot be read fails its copy too: the file is to blame, not the folder.
    if (const QString unreachable = unreachableReason(source); !unreachable.isEmpty())
        return QStringLiteral("cannot be read: ") + unreachable;
    QFile file;
    QString error;
    // Only an existing source is opened here; a source that is gone falls through to the folder
    // checks below.
    if (fileExists(source) && !openNative(file, source, QIODevice::ReadOnly, &error))
        return QStringLiteral("cannot be read: ") + error;
    const QStorageInfo storage(temporaryFolder);
    // Room is judged from the source's whole size as well as from the failure text. With storage
    // info that is not valid, the folder counts as having room.
    const bool noRoom = storage.isValid() && storage.bytesAvailable() < QFileInfo(source).size();
    const QString folder = QDir::toNativeSeparators(temporaryFolder);
    if (saysDiskFull(failure) || noRoom)
        return QStringLiteral("could not be copied: the temporary folder is full (%1)").arg(folder);
    if (saysReadOnlyDisk(failure))
        return QStringLiteral("could not be copied: the temporary folder is on a read-only disk (%1)").arg(folder);
    if (saysNoPermission(failure))
        return QStringLiteral("could not be copied: no permission to write in the temporary folder (%1)").arg(folder);
    return QStringLiteral("could not be copied: ") + failure;
}

QString workingFolderReason(const QString &failure)
{
    if (saysDiskFull(failure))
        return QStringLiteral("not converted: the temporary folder is full");
    if (saysReadOnlyDisk(failure))
        return QStringLiteral("not converted: the temporary folder is on a read-only disk");
    if (saysNoPermission(failure))
        return QStringLiteral("not converted: no permission to write in the temporary folder");
    return QStringLiteral("not converted: ") + failure;
}

QString pageFailureReason(const QList<FailedPage> &pages, const QString &temporaryFolder)
{
    // A negative freeBytes is taken as unknown, and then nothing counts as nearly full.
    const qint64 free = freeBytes(temporaryFolder);
    const bool nearlyFull = free >= 0 && free < NearlyFullBytes;
    // Reasons in the order their first page comes, each with its pages.
    QStringList reasons;
    QList<QList<int>> pagesOf;
    for (const FailedPage &failed : pages) {
        QString reason = failed.reason;
        // With 10 MB free, a page without a reason becomes "the temporary folder is full (...)";
        // with 20 MB free it becomes "the page could not be converted".
        if (saysDiskFull(reason) || (reason.isEmpty() && nearlyFull))
            reason = QStringLiteral("the temporary folder is full (%1)").arg(QDir::toNativeSeparators(temporaryFolder));
        else if (reason.isEmpty())
            reason = QStringLiteral("the page could not be converted");
        // reasons and pagesOf run parallel, index for index; a linear search keeps reasons in the
        // order each was first seen.
        qsizetype at = reasons.indexOf(reason);
        if (at < 0) {
            reasons << reason;
            pagesOf.append(QList<int>());
            at = reasons.size() - 1;
        }
        pagesOf[at] << failed.page;
    }
    QStringList parts;
    for (qsizetype i = 0; i < reasons.size() && i < MaxReasons; ++i) {
        const QList<int> &numbers = pagesOf.at(i);
        QStringList named;
        for (qsizetype n = 0; n < numbers.size() && n < MaxPageNumbers; ++n)
            named << QString::number(numbers.at(n));
        QString which = (numbers.size() == 1 ? QStringLiteral("page ") : QStringLiteral("pages ")) + named.join(QStringLiteral(", "));
        // Seven pages of one reason give "pages 1, 2, 3, 4, 5 and 2 more: ...".
        if (numbers.size() > MaxPageNumbers)
            which += QStringLiteral(" and %1 more").arg(numbers.size() - MaxPageNumbers);
        parts << which + QStringLiteral(": ") + reasons.at(i);
    }
    // Reasons after the third are not named; their pages are summed, so two further reasons of 1
    // and 3 pages give "4 more pages for other reasons".
    if (reasons.size() > MaxReasons) {
        qsizetype more = 0;
        for (qsizetype i = MaxReasons; i < reasons.size(); ++i)
            more += pagesOf.at(i).size();
        parts << QStringLiteral("%1 more %2 for other reasons").arg(more).arg(more == 1 ? "page" : "pages");
    }
    return parts.join(QStringLiteral("; "));
}

QString saveFailureReason(const QString &outputPath, const QString &failure)
{
    // Disk full is judged from the text alone and checked first; the message names EDQUOT only
    // when the failure does, else ENOSPC.
    const QFileInfo target(outputPath);
    const QFileInfo folder(target.absolutePath());
    // In the system's own words, which tell a full disk from a full quota.
    if (saysDiskFull(failure))
        return systemErrorText(saysError(failure, EDQUOT) ? EDQUOT : ENOSPC)
            + QStringLiteral(": free some space or choose another folder");
    // After that the first match wins: missing folder, a folder with the document's name,
    // read-only disk, file too large, read-only document, then no permission. When none matches,
    // the failure text is returned unchanged.
    if (!folder.isDir())
        return QStringLiteral("the folder does not exist: choose another folder");
    if (target.isDir())
        return QStringLiteral("a folder has this name: rename it or choose another folder");
    if (saysReadOnlyDisk(failure))
        return QStringLiteral("the disk is read-only: choose another folder");
    if (saysError(failure, EFBIG))
        return QStringLiteral("the document is larger than this disk or account allows: choose another folder");
    if (target.isFile() && !target.isWritable())
        return QStringLiteral("the document there is read-only: make it writable or choose another folder");
    if (saysNoPermission(failure) || !folder.isWritable())
        return QStringLiteral("no permission to write in this folder: choose another folder");
    return failure;
}

} // namespace kestrune
