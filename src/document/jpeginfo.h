#pragma once

#include <QString>

namespace kestrune {

// What the document needs from a JPEG file: its size in pixels and its density.
struct JpegInfo
{
    qint32 width = 0;
    qint32 height = 0;
    qint32 components = 0;
    // Dots per inch across and down; 96 when the file gives no physical density.
    double dpiX = 96.0;
    double dpiY = 96.0;
};

// Reads the frame header and the JFIF density of a JPEG file without decoding it.
// Throws AppError when the file cannot be read or is no JPEG image.
JpegInfo readJpegInfo(const QString &path);

} // namespace kestrune
