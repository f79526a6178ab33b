#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QString>

// Small JPEG files written at test time, so no binary test file is kept in the repository.
namespace fixture {

constexpr double MetresPerInch = 0.0254;

// Writes a grayscale JPEG whose JFIF density is dpiX x dpiY dots per inch. `shade` makes the
// content of each file distinct; `noise` makes it compress badly, for a large file.
inline bool writeJpeg(const QString &path, int width, int height, double dpiX, double dpiY, int shade = 0,
                      bool noise = false)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    QRandomGenerator random(quint32(shade + 1));
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = noise ? uchar(random.bounded(256)) : uchar((x + y + shade * 37) & 0xff);
    }
    image.setDotsPerMeterX(qRound(dpiX / MetresPerInch));
    image.setDotsPerMeterY(qRound(dpiY / MetresPerInch));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    return writer.write(image);
}

// The JFIF segment as Qt writes it: right after the start marker (offset 2), units at offset 13
// and the two densities at 14 and 16.
inline bool hasJfifAtStart(const QByteArray &data)
{
    return data.size() > 20 && quint8(data[2]) == 0xFF && quint8(data[3]) == 0xE0 && data.mid(6, 5) == QByteArray("JFIF\0", 5);
}

inline bool rewriteFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rewrites the JFIF density fields: units 0 (aspect only), 1 (per inch) or 2 (per centimetre).
inline bool setJfifDensity(const QString &path, quint8 units, quint16 x, quint16 y)
{
    QByteArray data = readFile(path);
    if (!hasJfifAtStart(data))
        return false;
    data[13] = char(units);
    data[14] = char(x >> 8);
    data[15] = char(x & 0xff);
    data[16] = char(y >> 8);
    data[17] = char(y & 0xff);
    return rewriteFile(path, data);
}

// Replaces the JFIF segment with `segment` (a whole marker segment, or nothing to drop it).
inline bool replaceJfif(const QString &path, const QByteArray &segment = {})
{
    QByteArray data = readFile(path);
    if (!hasJfifAtStart(data))
        return false;
    const int length = quint8(data[4]) << 8 | quint8(data[5]);
    data.replace(2, 2 + length, segment);
    return rewriteFile(path, data);
}

} // namespace fixture
