#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kestrune {

// What became of one listed file in a run: the pages its TIFF holds and the pages placed.
struct FileOutcome
{
    QString path;
    int pagesInFile = 0;   // pages the file holds; 0 when it could not be read as a TIFF
    int pagesPlaced = 0;   // pictures placed into a document
    QString problem = {};  // why it gave no or fewer pages, in words for the user; "" otherwise
    QString document = {}; // the document its pages went to, or were meant for
    bool skipped = false;  // left out because its document existed and was to be kept
    // Placed pages whose text was asked for and could not be recognised: "page 3: why".
    QStringList textProblems = {};
    // Placed pages whose text was read, but far less of it than their ink promises:
    // "page 3: little text could be read".
    QStringList textShortfalls = {};
    // What placed pages were converted without (a colour profile, a tag's value out of range):
    // "page 2: why". Told, but no failure.
    QStringList warnings = {};
};

// A document the run did not write, and why.
struct DocumentFailure
{
    QString path;
    QString reason;             // in words the user can act on
    bool forLackOfPages = false; // not attempted: no page reached it (its files say why)
};

// How the save of one document ended.
struct DocumentEnd
{
    QString path;     // the name the run gave the document
    QString savedAs;  // where it was written: path, or the next free name when path was taken during
                      // the run; "" when it was not written
    bool kept = false; // not written: path was taken during the run, and that document is kept
    QString reason;    // why it was not written, in words the user can act on; "" when it was
};

// What a run achieved, in list order, for the final message and the command line's exit status.
struct RunSummary
{
    std::vector<FileOutcome> files;
    QStringList documentsSaved;                  // paths of the documents written
    std::vector<DocumentFailure> documentsFailed; // documents whose save failed or was not attempted
    bool accepted = false;        // the run started: there were files and a place for the documents
    bool stopped = false;         // the run was asked to stop before its end
    int filesListed = 0;          // the list items the run set out to convert
    QStringList notes = {};       // how the run had to work, for the user to know (a temporary folder passed over)
};

} // namespace kestrune
