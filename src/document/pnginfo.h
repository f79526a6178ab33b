#pragma once

#include <QString>

namespace kestrune {

// What the document needs from a PNG file: its size in pixels and its density.
struct PngInfo
{
    qint32 width = 0;
    qint32 height = 0;
    // Dots per inch across and down; 96 when the file gives no physical density.
    double dpiX = 96.0;
    double dpiY = 96.0;
};

// Reads the header and the pHYs density of a PNG file without decoding it.
// Throws AppError when the file cannot be read or is no PNG image.
PngInfo readPngInfo(const QString &path);

// True when the bytes begin with the PNG signature.
bool hasPngSignature(const QByteArray &start);

} // namespace kestrune
