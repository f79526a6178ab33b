/*
 * Tells a PNG from anything else by the file's first eight bytes, then fills a PictureInfo from
 * the matching header reader.
 */
#include "document/pictureinfo.h"

#include "document/jpeginfo.h"
#include "document/pnginfo.h"

#include <QFile>

namespace kestrune {

namespace {

QByteArray fileStart(const QString &path)
{
    QFile file(path);
    // An unreadable or short file gives too few bytes for the signature and goes to the JPEG
    // reader.
    return file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
}

} // namespace

PictureInfo readPictureInfo(const QString &path)
{
    PictureInfo picture;
    if (hasPngSignature(fileStart(path))) {
        const PngInfo png = readPngInfo(path);
        picture.format = PictureFormat::Png;
        picture.width = png.width;
        picture.height = png.height;
        picture.dpiX = png.dpiX;
        picture.dpiY = png.dpiY;
    } else {
        // Everything else goes to the JPEG reader, which names what is wrong with it.
        const JpegInfo jpeg = readJpegInfo(path);
        // format keeps its default, Jpeg.
        picture.width = jpeg.width;
        picture.height = jpeg.height;
        picture.dpiX = jpeg.dpiX;
        picture.dpiY = jpeg.dpiY;
    }
    return picture;
}

QString pictureExtension(PictureFormat format)
{
    // Any format but Png gives "jpg".
    return format == PictureFormat::Png ? QStringLiteral("png") : QStringLiteral("jpg");
}

} // namespace kestrune
