#pragma once

#include <QString>

namespace kestrune {

// What the file system holding path allows, read afresh at each call (the state changes while
// a run writes). Cheap enough to ask before every file.

// Bytes this user may still write there; -1 when the system does not say.
qint64 freeBytes(const QString &path);

// Both paths lie on one file system, so a second name (hard link) of one can be made beside the
// other; false when unknown.
bool onSameVolume(const QString &first, const QString &second);

// The path lies on a disk of this machine: not on a network file system (NFS, SMB, 9P, ...) nor
// on one a user-space program serves, where a file may vanish or be read slowly; false when unknown.
bool onLocalDisk(const QString &path);

// Programs written there may be run: false on a file system mounted without that right (noexec).
bool runsPrograms(const QString &path);

// The system's own words for an error number ("No space left on device"), never "Unknown error"
// for a known number.
QString systemErrorText(int error);

// Why a write into folder fell short, for a failure that left no error number (a short write):
// "No space left on device" when the disk has no room left, else fallback.
QString shortWriteText(int error, const QString &folder, const QString &fallback);

} // namespace kestrune
