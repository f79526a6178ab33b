#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stop_token>

namespace kestrune {

class Platform;

// True when a folder name holds a character the scan will not use: a control code, a code from
// 127 to 159, or "?" (which is also what a character outside the narrow code page becomes).
bool hasUnsafeChars(const QString &name);

// Folder names the scan never collects: 260 characters or more, unsafe characters, "?", "." and "..".
bool isSkippedFolderName(const QString &name);

// True for the attribute values of hidden system folders (22, and 1046 as a reparse point),
// which the scan neither enters nor collects unless they are a root.
bool isHiddenSystemFolder(int attributes);

// True when a folder path is too long for the scan to enter (260 characters or more).
bool isTooLongToEnter(const QString &folderPath);

// Extends the folder list (each entry ending in a separator) in place with the folders below
// its entries: one level down, or with recurse all levels, level by level (breadth first), the
// subfolders of each folder in natural name order.
// Entries that cannot be read are dropped silently; any other listing failure is reported and
// the scan goes on. No real folder is entered twice, so links pointing back up the tree can
// neither trap the scan nor bring files twice. Yields to the event loop as it goes, and ends
// early, keeping what it has, once a stop is requested (the window is closing).
void collectSubfolders(QStringList &folders, bool recurse, Platform &platform, std::stop_token stop = {});

// Hands each file a scan adds from one entry of the folder list to append, in natural name
// order: names matching the pattern, less names beginning with "~" and files that are exactly
// hidden and archive (34), each passed through cleanPath. Yields to the event loop now and then
// so a huge folder does not freeze the window, and ends early once a stop is requested.
// Throws AppError when the folder cannot be listed.
void appendScannedFiles(const QString &folderEntry, const QString &pattern,
                        const std::function<void(const QString &)> &append, std::stop_token stop = {});

} // namespace kestrune
