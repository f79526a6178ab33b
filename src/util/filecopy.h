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
// True when both paths lead to the same existing file.
bool isSameFile(const QString &first, const QString &second);

} // namespace kestrune
