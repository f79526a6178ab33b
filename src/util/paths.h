#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

// The path separator every routine works with: "\" on Windows, "/" elsewhere.
QChar pathSeparator();

// True when the path names an existing folder; false for files, missing paths and "".
bool folderExists(const QString &path);
// The path up to and including its last separator; "" when it has none.
QString folderOfPath(const QString &path);
// The part after the last separator; the whole path when it has none.
QString fileNameOfPath(const QString &path);
// Collapses doubled separators; a path that starts with a separator comes back starting with
// exactly two on Windows (network paths) and one elsewhere.
QString cleanPath(const QString &path);
// Names (not paths) of the existing files in a folder that match a wildcard pattern, letter case
// ignored, hidden files included, folders never; in no particular order (callers sort). Throws
// AppError when the folder cannot be read.
QStringList listMatchingFiles(const QString &folder, const QString &pattern);
// True when the path names an existing file (not a folder).
bool fileExistsOnDisk(const QString &path);
// True when the path names an existing file or folder.
bool fileExists(const QString &path);
// Why the path cannot be looked at, in the system's words ("Permission denied" for a file in a
// folder that may not be entered); "" when it can, or when nothing is there at all.
QString unreachableReason(const QString &path);
// A folder typed as "~" or beginning "~" and a separator means the user's home folder there;
// any other text comes back as it is.
QString expandHomeFolder(const QString &typed);

// The Windows attribute value of a path (hidden 2, system 4, directory 16, archive 32, reparse
// point 1024, read-only 1): the file system's own on Windows, built from POSIX facts elsewhere.
std::optional<int> fileAttributes(const QString &path);

namespace Attribute {
constexpr int ReadOnly = 1;
constexpr int Hidden = 2;
constexpr int System = 4;
constexpr int Directory = 16;
constexpr int Archive = 32;
constexpr int ReparsePoint = 1024;
}

} // namespace kestrune
