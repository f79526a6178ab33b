#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace kestrune {

// The name without its last "." and what follows, when that dot is not the first character.
QString stripExtension(const QString &name);

// What a picture's alt text says of the page's text.
enum class PictureText {
    None,
    Follows, // "; its text follows"
    Under,   // "; its text is searchable"
};

// The alt text of a page's picture: "Page P of N from NAME", NAME being the file's name without
// its folder or extension (accessibility checkers take a file extension for a missing description).
QString pictureDescription(int page, int pages, const QString &tiffPath, PictureText text = PictureText::None);

// The document path for combine mode: "convert_result.doc" (or the name given) in the chosen folder.
QString combinedOutputPath(const QString &folder, const QString &name = QStringLiteral("convert_result.doc"));
// The document path for one file in separate mode: its base name with ".doc" in the chosen folder.
QString separateOutputPath(const QString &folder, const QString &tiffPath);

// The box of a run whose output folder does not exist, naming the folder as the run looked for it.
QString missingFolderMessage(const QString &folder);

// The box of a run refused because its documents cannot be saved in folder, with the system's reason.
QString unwritableFolderMessage(const QString &folder, const QString &reason);

// Hands out output paths for one run so that no document overwrites one written earlier in the
// same run, nor one of the run's own input files: such a path gets " (2)", " (3)", ... before
// ".doc". Files that merely existed before the run are replaced, as a save over them would,
// unless the run keeps them.
class OutputNames
{
public:
    explicit OutputNames(const QStringList &inputPaths);
    QString claim(const QString &path);
    // From now on a name held by an existing file is not claimed either: the user chose to keep
    // the documents already there.
    void keepExistingFiles() { m_keepExisting = true; }
    // The first of path's numbered names that neither this run nor a file holds now, claimed: for
    // a document whose name was taken by another program while the run worked.
    QString claimNextFree(const QString &path);

private:
    bool taken(const QString &path, bool existingFilesCount) const;
    QString claimFirstFree(const QString &path, bool existingFilesCount);

    QSet<QString> m_inputs;
    QSet<QString> m_written;
    bool m_keepExisting = false;
};

} // namespace kestrune
