#pragma once

#include <QByteArray>
#include <QString>

namespace kestrune {

// File names of the two tools inside the run's working folder.
namespace ToolFile {
#ifdef Q_OS_WIN
inline const QString Converter = QStringLiteral("nconvert.exe");
inline const QString Splitter = QStringLiteral("tiffsplit.exe");
#else
inline const QString Converter = QStringLiteral("nconvert");
inline const QString Splitter = QStringLiteral("tiffsplit");
#endif
}

// Where the converter travels inside the program.
inline const QString ConverterResource = QStringLiteral(":/payloads/nconvert");

// Writes both tools, executable, into the working folder: the converter from the program's
// resources, the splitter copied from the system's libtiff tools (found on the search path).
// A file that already carries a tool's name is left as it is. Throws AppError naming what is
// missing or what could not be written.
void writeToolFiles(const QString &workingFolder);

// Starts each tool once without arguments (both answer with their usage at once). Throws
// AppError when one cannot run from the working folder: a folder where programs may not run,
// a splitter that is not a program here, missing libraries.
void verifyToolsStart(const QString &workingFolder);

// Writes bytes as a new file at path unless a file of that name exists. Throws AppError when the
// file cannot be written.
void WriteBytesIfMissing(const QByteArray &bytes, const QString &path);

// The splitter program on the system's search path (absolute folders only); "" when absent.
QString findSystemSplitter();

} // namespace kestrune
