#pragma once

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QString>

namespace kestrune {

// The first picture of a Windows cursor (.cur) or icon (.ico) file and its hotspot, the point of
// the picture that sits on the pointer's screen position.
struct CursorPicture
{
    QImage image;
    QPoint hotspot;
    // Why the file gave no picture; empty when image holds one.
    QString errorString;

    bool isNull() const { return image.isNull(); }
    // The pointer showing the picture with its own hotspot; a null picture gives the arrow.
    QCursor cursor() const;
};

// Reads a cursor file with the hotspot stored in it, or an icon file with the picture's centre as
// the hotspot (where Windows puts it when an icon serves as a pointer).
CursorPicture readCursorFile(const QString &path);

// The same for the bytes of such a file.
CursorPicture readCursorData(const QByteArray &data);

} // namespace kestrune
