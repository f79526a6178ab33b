#pragma once

#include <QList>
#include <QString>

namespace kestrune {

// Reasons for the closing box, in words a user can act on. Each is judged from what the failure
// said and from the file or folder itself, so a file is never blamed for a fault of the folder
// it was copied into.

// Why the file at path gave no page although it was reached: "file not found", "cannot be read:
// <why>", "empty file", "not a TIFF file" or "damaged: no page can be read".
QString unreadableFileReason(const QString &path);

// Why the file at source could not be copied into the working folder: "cannot be read: <why>" when
// the file itself cannot be read, else from the copy's failure text and the room left in the
// temporary folder the run worked in (the file system does not always say that it was full),
// naming that folder.
QString copyFailureReason(const QString &failure, const QString &source, const QString &temporaryFolder);

// Why the run had no working folder at all, from the failure text.
QString workingFolderReason(const QString &failure);

// A page that gave no picture, and the converter's one-line reason ("" when it gave none).
struct FailedPage
{
    int page = 0;
    QString reason;
};

// Why pages of a readable file failed: the pages with the converter's reason for them, pages of
// the same reason together ("page 2: ...; pages 4, 7: ..."). A page lost for lack of room is
// told as "the temporary folder is full (FOLDER)", FOLDER being temporaryFolder, where the run
// worked; a page without a reason counts as such when that folder is nearly full now.
QString pageFailureReason(const QList<FailedPage> &pages, const QString &temporaryFolder);

// Why the document at outputPath could not be saved, from the save's failure text and the
// folder as it is now; "" when the failure says nothing more than the report already did.
QString saveFailureReason(const QString &outputPath, const QString &failure);

// Why a file was left out: its document's name is held by a document that is kept.
QString keptDocumentReason(const QString &document);

// The failure text says that a disk (or the user's share of it) is full.
bool saysDiskFull(const QString &failure);

} // namespace kestrune
