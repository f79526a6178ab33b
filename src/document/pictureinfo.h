#pragma once

#include <QString>

namespace kestrune {

enum class PictureFormat : quint8 { Jpeg, Png };

// A page picture as the document places it: its format, size in pixels and density.
struct PictureInfo
{
    PictureFormat format = PictureFormat::Jpeg;
    qint32 width = 0;
    qint32 height = 0;
    double dpiX = 96.0; // 96 when the file gives no physical density
    double dpiY = 96.0;
};

// Reads a PNG or a JPEG picture's header, told apart by the file's content, not its name.
// Throws AppError when the file cannot be read or is neither (reported as no JPEG image).
PictureInfo readPictureInfo(const QString &path);

// The extension of the picture's part in the package: "jpg" or "png".
QString pictureExtension(PictureFormat format);

} // namespace kestrune
