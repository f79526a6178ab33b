#pragma once

#include "convert/bilevelformat.h"
#include "convert/textplacement.h"
#include "convert/conversionrun.h"

#include <QString>
#include <QStringList>

namespace kestrune {

// How `kestrune --convert` converts: the window's options, given on the command line instead.
struct BatchOptions
{
    bool separate = false;     // one document per file instead of one combined document
    bool autosize = false;     // every picture the fixed size instead of its own
    bool beside = false;       // save beside each original instead of into outputFolder
    QString outputFolder;      // absolute, native separators; empty when beside
    QString extension = QStringLiteral("tif"); // files taken from folders; "*" for every file
    bool quiet = false;        // no progress lines and no list of documents written
    BilevelFormat bilevelPages = BilevelFormat::Jpeg;
    QString filesFrom;         // a file naming inputs, one a line ("-": standard input); "" for none
    // The names in filesFrom, and those --list-inputs prints, end with a NUL byte instead of a newline.
    bool nullSeparated = false;
    int shardIndex = 1;        // of the complete input list, every shardCount-th from shardIndex on
    int shardCount = 1;
    int jobs = 0;              // converters at once; 0 for one per usable core
    // What becomes of documents that exist already: replaced, kept with their files skipped, or
    // kept with the new document under the next free name.
    ExistingDocuments existing = ExistingDocuments::Replace;
    bool mirror = false;       // separate documents at their inputs' places below outputFolder
    QString documentName;      // the combined document's file name; "" for convert_result.doc
    QString report;            // where the per-file report goes ("-": standard output); "" for none
    QString ocrLanguage;       // the language of each page's recognised text; "" for pictures only
    TextPlacement ocrPlacement = TextPlacement::AfterPage; // where that text goes
};

// What the program was asked to do.
struct CommandLine
{
    enum class Action { OpenWindow, Convert, ListInputs, ShowHelp, ShowVersion, UsageError };

    Action action = Action::OpenWindow;
    QStringList inputs;        // files and folders, absolute, native separators, in the given order
    BatchOptions batch;
    QString error;             // one line, for UsageError
};

// Reads the arguments (the program's name first, as in argv); relative paths are taken from
// currentFolder, which is also the default output folder. Only the output folder's existence is
// looked at; inputs (and a list named by --files-from) are judged when they are converted or added.
CommandLine parseCommandLine(const QStringList &arguments, const QString &currentFolder);

// A path as the command line names it: relative ones from currentFolder, cleaned, native separators.
QString absoluteNativePath(const QString &path, const QString &currentFolder);

// The text of `kestrune --help`.
QString commandLineHelp();

} // namespace kestrune
