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
};

// What a run achieved, in list order, for the final message and the command line's exit status.
struct RunSummary
{
    std::vector<FileOutcome> files;
    QStringList documentsSaved;   // paths of the documents written
    QStringList documentsFailed;  // paths whose save failed or was not attempted for lack of pages
    bool accepted = false;        // the run started: there were files and a place for the documents
    bool stopped = false;         // the run was asked to stop before its end
};

} // namespace kestrune
