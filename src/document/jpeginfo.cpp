#include "document/jpeginfo.h"

#include "document/pictureheaderreader.h"

namespace kestrune {

namespace {

constexpr double DefaultDpi = 96.0;
constexpr double CentimetresPerInch = 2.54;

// JFIF density units: 0 gives only the pixel aspect, 1 dots per inch, 2 dots per centimetre.
constexpr quint8 DensityPerInch = 1;
constexpr quint8 DensityPerCentimetre = 2;


quint16 bigEndian16(const QByteArray &data, qsizetype at)
{
    return quint16(quint8(data[at]) << 8 | quint8(data[at + 1]));
}

bool isStartOfFrame(quint8 marker)
{
    // SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC) which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isStandalone(quint8 marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

void applyJfifDensity(const QByteArray &app0, JpegInfo &info)
{
    // "JFIF\0", version (2), units (1), X density (2), Y density (2).
    if (app0.size() < 12 || !app0.startsWith(QByteArrayLiteral("JFIF\0")))
        return;
    const quint8 units = quint8(app0[7]);
    const quint16 x = bigEndian16(app0, 8);
    const quint16 y = bigEndian16(app0, 10);
    if (x == 0 || y == 0)
        return;
    if (units == DensityPerInch) {
        info.dpiX = x;
        info.dpiY = y;
    } else if (units == DensityPerCentimetre) {
        info.dpiX = x * CentimetresPerInch;
        info.dpiY = y * CentimetresPerInch;
    } else if (units == 0) {
        // Only the pixels' shape is known: the default density across, and down what keeps the shape.
        info.dpiY = DefaultDpi * y / x;
    }
}

} // namespace

JpegInfo readJpegInfo(const QString &path)
{
    PictureHeaderReader reader(path, QStringLiteral("JPEG"));
    reader.open();
    if (reader.byte() != 0xFF || reader.byte() != 0xD8)
        reader.fail(QStringLiteral("it is not a JPEG image"));

    JpegInfo info;
    bool sawJfif = false;
    for (;;) {
        if (reader.byte() != 0xFF)
            reader.fail(QStringLiteral("the JPEG header is damaged"));
        quint8 marker = reader.byte();
        while (marker == 0xFF) // fill bytes before a marker
            marker = reader.byte();
        if (isStandalone(marker))
            continue;
        if (marker == 0xD9 || marker == 0xDA)
            reader.fail(QStringLiteral("the JPEG image has no frame header"));

        const quint16 length = reader.bigEndianWord();
        if (length < 2)
            reader.fail(QStringLiteral("the JPEG header is damaged"));
        const qint64 payload = length - 2;

        if (marker == 0xE0 && !sawJfif) {
            applyJfifDensity(reader.bytes(payload), info);
            sawJfif = true;
        } else if (isStartOfFrame(marker)) {
            const QByteArray frame = reader.bytes(payload);
            if (frame.size() < 6)
                reader.fail(QStringLiteral("the JPEG frame header is damaged"));
            info.height = bigEndian16(frame, 1);
            info.width = bigEndian16(frame, 3);
            info.components = quint8(frame[5]);
            break;
        } else {
            reader.skip(payload);
        }
    }

    // A height of 0 defers it to a DNL marker after the first scan, which no common writer uses.
    if (info.width == 0 || info.height == 0)
        reader.fail(QStringLiteral("the JPEG image has no size in its frame header"));
    if (info.components != 1 && info.components != 3 && info.components != 4)
        reader.fail(QStringLiteral("the JPEG image has %1 colour components").arg(info.components));
    return info;
}

} // namespace kestrune
