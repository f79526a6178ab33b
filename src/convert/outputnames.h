#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace kestrune {

// The name without its last "." and what follows, when that dot is not the first character.
QString StripExtension(const QString &name);

// The document path for combine mode: "convert_result.doc" in the chosen folder.
QString combinedOutputPath(const QString &folder);
// The document path for one file in separate mode: its base name with ".doc" in the chosen folder.
QString separateOutputPath(const QString &folder, const QString &tiffPath);

// The box of a run whose output folder does not exist, naming the folder as the run looked for it.
QString missingFolderMessage(const QString &folder);

// Hands out output paths for one run so that no document overwrites one written earlier in the
// same run, nor one of the run's own input files: such a path gets " (2)", " (3)", ... before
// ".doc". Files that merely existed before the run are replaced, as a save over them would.
class OutputNames
{
public:
    explicit OutputNames(const QStringList &inputPaths);
    QString claim(const QString &path);

private:
    bool taken(const QString &path) const;

    QSet<QString> m_inputs;
    QSet<QString> m_written;
};

} // namespace kestrune
