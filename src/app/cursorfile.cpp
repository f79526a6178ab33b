/*
 * Reads the first picture of a Windows cursor or icon from its bytes and the point that marks the
 * pointer's tip. readCursorData checks the six-byte header and the first sixteen-byte directory
 * entry against the data's size, then lets Qt's "ico" image reader decode the picture and takes
 * the hotspot from the entry or the picture's centre. Every failure comes back as a null
 * CursorPicture that carries only its reason. readCursorFile feeds a file's bytes through the same
 * path and puts the path in front of any reason.
 */
#include "app/cursorfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QtEndian>

namespace kestrune {

namespace {

constexpr qsizetype DirectorySize = 6;
constexpr qsizetype EntrySize = 16;
constexpr quint16 IconType = 1;
constexpr quint16 CursorType = 2;

quint16 read16(const QByteArray &data, qsizetype offset)
{
    return qFromLittleEndian<quint16>(data.constData() + offset);
}

quint32 read32(const QByteArray &data, qsizetype offset)
{
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

CursorPicture failure(const QString &reason)
{
    CursorPicture picture;
    picture.errorString = reason;
    return picture;
}

} // namespace

QCursor CursorPicture::cursor() const
{
    // A picture that failed to load still yields a usable pointer, the standard arrow, so callers
    // need no check of their own.
    if (isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(QPixmap::fromImage(image), hotspot.x(), hotspot.y());
}

CursorPicture readCursorData(const QByteArray &data)
{
    if (data.size() < DirectorySize)
        return failure(QStringLiteral("the file is too short to be a cursor or icon"));
    const quint16 reserved = read16(data, 0);
    const quint16 type = read16(data, 2);
    const quint16 count = read16(data, 4);
    if (reserved != 0)
        return failure(QStringLiteral("the file is not a cursor or icon"));
    if (type != IconType && type != CursorType)
        return failure(QStringLiteral("the file is not a cursor or icon (type %1)").arg(type));
    if (count == 0)
        return failure(QStringLiteral("the file holds no picture"));
    // The header is followed by one entry per picture: with 2 pictures the list ends at 6 + 16 * 2
    // = 38. A count of at most 65535 cannot overflow here.
    const qsizetype directoryEnd = DirectorySize + EntrySize * count;
    if (data.size() < directoryEnd)
        return failure(QStringLiteral("the file ends inside its list of pictures"));

    // Only the first entry matters: it is the picture Qt's reader decodes by default.
    const qsizetype entry = DirectorySize;
    const quint32 imageBytes = read32(data, entry + 8);
    const quint32 imageOffset = read32(data, entry + 12);
    // The entry's bytes 8 and 12 give the picture's length and where it starts. The offset is
    // checked against the size first, so the subtraction cannot wrap: for 1000 bytes with the
    // picture at 22, a length of 978 passes and 979 fails.
    if (imageOffset < quint32(directoryEnd) || imageBytes == 0 || imageOffset > quint32(data.size())
        || imageBytes > quint32(data.size()) - imageOffset)
        return failure(QStringLiteral("the picture lies outside the file"));

    QBuffer buffer;
    buffer.setData(data);
    // Names the format outright, so the reader does not guess it from the bytes.
    QImageReader reader(&buffer, "ico");
    CursorPicture picture;
    picture.image = reader.read();
    if (picture.image.isNull())
        return failure(QStringLiteral("the picture cannot be decoded (%1)").arg(reader.errorString()));

    const QSize size = picture.image.size();
    if (type == CursorType) {
        // A cursor keeps its hotspot where an icon keeps its colour planes and depth.
        picture.hotspot = QPoint(read16(data, entry + 4), read16(data, entry + 6));
        // The hotspot must fall on a pixel: in a 32 x 32 picture x and y run from 0 to 31, so (32,
        // 0) fails.
        if (!QRect(QPoint(0, 0), size).contains(picture.hotspot))
            return failure(QStringLiteral("the hotspot (%1, %2) lies outside the %3 x %4 picture")
                               .arg(picture.hotspot.x())
                               .arg(picture.hotspot.y())
                               .arg(size.width())
                               .arg(size.height()));
    } else {
        // Integer halves: 32 x 32 gives (16, 16), and 15 x 15 gives (7, 7).
        picture.hotspot = QPoint(size.width() / 2, size.height() / 2);
    }
    return picture;
}

CursorPicture readCursorFile(const QString &path)
{
    QFile file(path);
    CursorPicture picture;
    if (!file.exists())
        picture = failure(QStringLiteral("the file does not exist"));
    else if (!file.open(QIODevice::ReadOnly))
        picture = failure(file.errorString());
    else
        picture = readCursorData(file.readAll());
    // The path is added to every failure, also to the open error that QFile reports.
    if (picture.isNull())
        picture.errorString = QStringLiteral("Cannot load the pointer picture %1: %2")
                                  .arg(QDir::toNativeSeparators(path), picture.errorString);
    return picture;
}

} // namespace kestrune
