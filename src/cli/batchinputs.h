#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QIODevice;

namespace kestrune {

class Platform;

// The files a conversion without a window works on, and the folders that could not be read.
struct BatchInputs
{
    QStringList files;    // each file once, in the order it was first named or found
    QStringList problems; // one line each
    QStringList notes;    // one line each, told but no failure: the files named or found more than once
    // The folder each file was found in: the folder given for files of a folder's tree; for the
    // files named one by one the current folder, or for those outside it the folder they share.
    // Their places below it are kept by --mirror.
    QHash<QString, QString> roots;
    bool namesGiven = false; // the command line or its list named anything at all
};

// Expands the command line's inputs in their order: a file stays as it is, a folder gives the
// files of its whole tree that carry the extension (ExtensionRule, as the folder scan of the
// window), found as a folder dropped on the list finds them, and an input that does not exist is
// a problem ("NAME: No such file"), as is one that cannot be looked at ("Cannot read NAME: why").
// A file named twice, or named and found in a folder, is taken once, where it came first.
BatchInputs collectBatchInputs(const QStringList &inputs, const QString &extension, Platform &platform);

// The names a list file holds, one a line (or each ended by a NUL byte), as absolute paths from
// currentFolder. Empty lines are passed over; a line ending with CR LF loses its CR.
QStringList readInputList(QIODevice &list, bool nullSeparated, const QString &currentFolder);

// The folder of a file's document below outputFolder that keeps the file's place below its root.
QString mirroredFolder(const QString &outputFolder, const QString &root, const QString &file);

// Every count-th file from the index-th on (1-based), so count runs with the indexes 1 to count
// share the list exactly once.
QStringList shardOf(const QStringList &files, int index, int count);

} // namespace kestrune
