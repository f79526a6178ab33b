#pragma once

#include <QString>

namespace kestrune {

class FileConversion;

// Guesses of the room a file's conversion takes in the working folder, so that files are
// prepared ahead of the run only where that never takes the space of the file being placed.

// Kept free beyond every guess, since a page's picture can be larger than its share of the file.
inline constexpr qint64 LookAheadMarginBytes = qint64(16) << 20;

// What preparing the file at source in folder may take: its working copy (nothing where a second
// name of the file can be made instead) and its pictures, guessed as large as the file.
qint64 preparationBytes(const QString &source, const QString &folder);

// What the pictures the file has not yet given may still take, by the same guess.
qint64 pendingPictureBytes(const FileConversion &file);

} // namespace kestrune
