#pragma once

#include <QString>

namespace kestrune {

// Copies source to destination (replacing it) when both are given, the source file exists and
// the destination's folder exists; otherwise does nothing. Never reports the copy's own failure.
void CopyFileChecked(const QString &source, const QString &destination);
// Copies a file, replacing an existing destination; every failure is ignored. Copying a file
// onto itself leaves it untouched.
void CopyFileFso(const QString &source, const QString &destination);
// Moves source to destination (replacing it) under the same conditions as CopyFileChecked.
// Never reports the move's own failure.
void moveFileChecked(const QString &source, const QString &destination);
// Copies source to a new file at destination for the program's own short-lived use (a working
// copy, a staged picture). Unlike QFile::copy it does not wait until the copy is on the disk: the
// file is gone again within the run, and a wait per file is a disk's seek time. False with the
// reason in *error when the copy cannot be made; nothing of it is then left behind.
bool copyWorkFile(const QString &source, const QString &destination, QString *error);
// True when both paths lead to the same existing file.
bool isSameFile(const QString &first, const QString &second);

} // namespace kestrune
