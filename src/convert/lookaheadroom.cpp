/*
 * Guesses working-folder room from the source file's size alone: a whole copy (none on the same
 * volume) plus pictures as large as the file, or the unfinished pages' share.
 */
#include "convert/lookaheadroom.h"

#include "convert/fileconversion.h"
#include "util/volumeinfo.h"

#include <QFileInfo>

namespace kestrune {

qint64 preparationBytes(const QString &source, const QString &folder)
{
    const qint64 size = QFileInfo(source).size();
    const qint64 copy = onSameVolume(source, folder) ? 0 : size;
    return copy + size;
}

qint64 pendingPictureBytes(const FileConversion &file)
{
    const int pages = file.pagesInFile();
    if (pages == 0)
        return 0;
    // With 10 pages and page 4 the first unfinished, 7 pages are pending, so the guess is 7/10 of
    // the file's size.
    const int pending = pages - file.firstUnfinishedPage() + 1;
    return QFileInfo(file.source()).size() * pending / pages;
}

} // namespace kestrune
