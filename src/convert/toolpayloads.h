#pragma once

#include <QByteArray>
#include <QString>

namespace kestrune {

// File name of the converter inside the run's working folder.
namespace ToolFile {
#ifdef Q_OS_WIN
inline const QString Converter = QStringLiteral("nconvert.exe");
#else
inline const QString Converter = QStringLiteral("nconvert");
#endif
}

// Where the converter travels inside the program.
inline const QString ConverterResource = QStringLiteral(":/payloads/nconvert");

// Puts the converter into the working folder under ToolFile::Converter: a link to the converter
// installed with the program (libexec/kestrune beside its bin folder) where there is one, so
// nothing is run from the temporary folder; else the converter the program carries, written out
// executable. The converter reads every page where it lies in its file, so no splitter is needed.
// A file that already carries its name is left as it is. Throws AppError naming what is missing or
// what could not be written.
void writeToolFiles(const QString &workingFolder);

// Why a working folder in folder cannot serve the converter; "" when it can. An installed
// converter is only linked there and runs from where it is installed, so any folder serves; the
// converter the program carries is written out and run there, which needs a disk that lets
// programs run (not mounted noexec) and room for it.
QString toolFolderProblem(const QString &folder);

// The converter installed with the program, or "" when it runs from a build folder.
QString installedConverter();

// Writes bytes as a new file at path unless a file of that name exists. Throws AppError when the
// file cannot be written.
void WriteBytesIfMissing(const QByteArray &bytes, const QString &path);

} // namespace kestrune
