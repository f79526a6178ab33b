#include "document/pnginfo.h"

#include "document/pictureheaderreader.h"

#include <cmath>

namespace kestrune {

namespace {

const QByteArray Signature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");
constexpr double MetresPerInch = 0.0254;
constexpr quint8 UnitMetre = 1;
constexpr quint32 MaxDimension = 0x7FFFFFFF; // the format's own limit

quint32 bigEndian32(const QByteArray &data, qsizetype at)
{
    return quint32(quint8(data[at])) << 24 | quint32(quint8(data[at + 1])) << 16 | quint32(quint8(data[at + 2])) << 8
           | quint32(quint8(data[at + 3]));
}

// Writers store a density in dots per inch as whole dots per metre; the inch value they started
// from is recovered where it rounds to exactly this count, so a 300 dpi page gets the same size
// on the page as its JPEG form.
double dotsPerInch(quint32 perMetre)
{
    const double exact = perMetre * MetresPerInch;
    const double whole = std::round(exact);
    return std::llround(whole / MetresPerInch) == qint64(perMetre) ? whole : exact;
}


} // namespace

bool hasPngSignature(const QByteArray &start)
{
    return start.startsWith(Signature);
}

PngInfo readPngInfo(const QString &path)
{
    PictureHeaderReader reader(path, QStringLiteral("PNG"));
    reader.open();
    if (!hasPngSignature(reader.bytes(Signature.size())))
        reader.fail(QStringLiteral("it is not a PNG image"));

    PngInfo info;
    bool first = true;
    for (;;) {
        const QByteArray head = reader.bytes(8); // length, type
        const quint32 length = bigEndian32(head, 0);
        const QByteArray type = head.mid(4);
        if (length > MaxDimension)
            reader.fail(QStringLiteral("the PNG header is damaged"));
        if (first != (type == "IHDR"))
            reader.fail(QStringLiteral("the PNG image does not begin with its header chunk"));
        if (type == "IDAT")
            break; // the density must come before the image data
        if (type == "IEND")
            reader.fail(QStringLiteral("the PNG image has no image data"));

        if (type == "IHDR" || type == "pHYs") {
            const QByteArray data = reader.bytes(length);
            if (type == "IHDR") {
                if (length != 13)
                    reader.fail(QStringLiteral("the PNG header is damaged"));
                const quint32 width = bigEndian32(data, 0);
                const quint32 height = bigEndian32(data, 4);
                if (width == 0 || height == 0 || width > MaxDimension || height > MaxDimension)
                    reader.fail(QStringLiteral("the PNG image has no valid size in its header"));
                info.width = qint32(width);
                info.height = qint32(height);
            } else if (length == 9) {
                const quint32 x = bigEndian32(data, 0);
                const quint32 y = bigEndian32(data, 4);
                if (x != 0 && y != 0 && quint8(data[8]) == UnitMetre) {
                    info.dpiX = dotsPerInch(x);
                    info.dpiY = dotsPerInch(y);
                } else if (x != 0 && y != 0 && quint8(data[8]) == 0) {
                    // Only the pixels' shape is known: the default density across, and down what keeps it.
                    info.dpiY = info.dpiX * y / x;
                }
            }
            reader.skip(4); // CRC
        } else {
            reader.skip(qint64(length) + 4);
        }
        first = false;
    }
    return info;
}

} // namespace kestrune
