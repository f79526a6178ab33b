#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUrl>

namespace kestrune {

// File names on POSIX are bytes, and not every name is valid UTF-8 (names written under a Latin-1
// locale, copied from old archives). Qt decodes names as UTF-8 and turns such bytes into U+FFFD,
// after which the file cannot be opened any more. A path read from the system therefore keeps each
// byte that does not decode as the lone surrogate U+DC80 + byte (as Python's surrogateescape does;
// no valid UTF-8 decodes to those), and goes back to the system as the very same bytes.
QString pathFromBytes(const QByteArray &bytes);
QByteArray pathBytes(const QString &path);

// The path of a local file address (a drop, a desktop file dialog), from the bytes its address
// carries percent-encoded, so a name that is not UTF-8 stays whole.
QString pathFromLocalUrl(const QUrl &url);

// The path as people read it: each kept byte shows as U+FFFD.
QString shownPath(const QString &path);
// True when the path holds a byte that is not part of valid UTF-8.
bool holdsForeignBytes(const QString &path);

// Opens path by its own bytes for reading, or, with WriteOnly | NewOnly, creates it (never over an
// existing file). False with the system's reason in error when it cannot.
bool openNative(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *error);

// A file dialog hands back names already decoded by Qt, with U+FFFD for each foreign byte. This
// finds the file it meant: each part of the path that does not exist is looked up among its
// folder's entries by its shown form. The path as given when nothing (or more than one) matches.
QString findShownPath(const QString &path);

} // namespace kestrune
