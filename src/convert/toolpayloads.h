#pragma once

#include <QByteArray>
#include <QString>

namespace kestrune {

// File names of the converters inside the run's working folder: the one that makes pictures, and
// the same converter that also recognises the text of pages (it loads Tesseract's libraries, which
// a run without text does not pay for).
namespace ToolFile {
#ifdef Q_OS_WIN
inline const QString Converter = QStringLiteral("nconvert.exe");
inline const QString TextConverter = QStringLiteral("nconvert-text.exe");
#else
inline const QString Converter = QStringLiteral("nconvert");
inline const QString TextConverter = QStringLiteral("nconvert-text");
#endif
}

// Where the converters travel inside the program.
inline const QString ConverterResource = QStringLiteral(":/payloads/nconvert");
inline const QString TextConverterResource = QStringLiteral(":/payloads/nconvert-text");

// Puts the converters into the working folder under their ToolFile names: links to the converters
// installed with the program (libexec/kestrune beside its bin folder) where there are, so nothing
// is run from the temporary folder; else the converters the program carries, written out
// executable. The converter reads every page where it lies in its file, so no splitter is needed.
// A file that already carries its name is left as it is. Throws AppError naming what is missing or
// what could not be written.
void writeToolFiles(const QString &workingFolder);

// Why a working folder in folder cannot serve the converter; "" when it can. An installed
// converter is only linked there and runs from where it is installed, so any folder serves; the
// converter the program carries is written out and run there, which needs a disk that lets
// programs run (not mounted noexec) and room for it.
QString toolFolderProblem(const QString &folder);

// The converter installed with the program (name: a ToolFile name), or "" when it runs from a
// build folder.
QString installedConverter(const QString &name = ToolFile::Converter);

// Writes bytes as a new file at path unless a file of that name exists. Throws AppError when the
// file cannot be written.
void writeBytesIfMissing(const QByteArray &bytes, const QString &path);

} // namespace kestrune
