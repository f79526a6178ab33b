#pragma once

#include <QString>

namespace kestrune {

// The number of pages (image directories) the TIFF file at path holds; 0 when it cannot be read
// as a TIFF file. Reads only the directories, never the pictures, and prints nothing.
int tiffPageCount(const QString &path);

} // namespace kestrune
