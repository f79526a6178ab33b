#pragma once

#include <QString>

namespace kestrune {

// Reasons for the closing box, in words a user can act on. Each is judged from what the failure
// said and from the file or folder itself, so a file is never blamed for a fault of the folder
// it was copied into.

// Why the file at path gave no page although it was reached: "file not found", "empty file",
// "not a TIFF file" or "damaged: no page can be read".
QString unreadableFileReason(const QString &path);

// Why the file at source could not be copied into the working folder, from the copy's failure
// text and the room left there (the file system does not always say that it was full).
QString copyFailureReason(const QString &failure, const QString &source, const QString &workingFolder);

// Why the run had no working folder at all, from the failure text.
QString workingFolderReason(const QString &failure);

// Why pages of a readable file failed, from the first failed page and the working folder's state.
QString pageFailureReason(int firstFailedPage, const QString &workingFolder);

// Why the document at outputPath could not be saved, from the save's failure text and the
// folder as it is now; "" when the failure says nothing more than the report already did.
QString saveFailureReason(const QString &outputPath, const QString &failure);

// The failure text says that a disk (or the user's share of it) is full.
bool saysDiskFull(const QString &failure);

} // namespace kestrune
