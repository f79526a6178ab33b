#pragma once

#include <QString>

namespace kestrune {

// What a TIFF file says about its pages: the chain of image directories from the header, each
// naming the next.
struct PageCount
{
    int whole = 0; // pages whose directories lie whole in the file
    // Why the chain breaks after them ("the file ends before page 3", "page 3's directory is
    // damaged: ..."); "" when the last page says it is the last.
    QString broken;
    // The pages the file says it holds: a page that a directory names but that cannot be read
    // counts, so a file cut short never passes for a whole one.
    int pages() const { return whole + (broken.isEmpty() ? 0 : 1); }
};

// Reads the chain of directories of the TIFF file at path, never its pictures, and prints
// nothing. No pages when it is not a TIFF file.
PageCount countTiffPages(const QString &path);

// The pages the TIFF file at path says it holds (countTiffPages(path).pages()); 0 when it cannot
// be read as a TIFF file.
int tiffPageCount(const QString &path);

} // namespace kestrune
