#pragma once

#include "convert/conversionrequest.h"
#include "convert/runsummary.h"

#include <QString>

#include <functional>
#include <memory>
#include <stop_token>

namespace kestrune {

class FileConversion;
class Platform;
class RunObserver;
class WordSession;

using WordSessionFactory = std::function<std::unique_ptr<WordSession>()>;

// The conversion engine behind "Start Converting" and the command line: converts every listed TIFF
// file into one combined document or one document per file, reporting each failing statement and
// going on, so every run reaches its clean-up. It takes a request and tells an observer what
// happens; it never reaches into a window.
class ConversionRun
{
public:
    ConversionRun(Platform &platform, RunObserver &observer, WordSessionFactory wordFactory);

    // Converts the request's list; returns when the run has ended. A call during a run returns at
    // once. Once stop is requested, from any thread, the run stops before its next page and a save
    // in progress is abandoned; nothing half-written is saved.
    const RunSummary &run(const ConversionRequest &request, std::stop_token stop = {});
    bool isConverting() const { return m_converting; }

private:
    struct Context;
    void runCombined(Context &context);
    void runSeparate(Context &context);
    // Places the pages of the file at this list position in page order; returns how many.
    int placePages(Context &context, WordSession *word, int position, const QString &tiffPath,
                   const QString &document);
    // Leaves the file at position out: its document existed before the run and is kept.
    void skipFile(Context &context, int position, const QString &tiffPath, const QString &document);
    void startDocument(Context &context, std::unique_ptr<WordSession> &word, int firstLine);
    // Saves the document under outputPath, and when its name has been taken since the run began,
    // as the run was told; returns the name it got, "" when the other document is kept.
    QString saveUnderFreeName(Context &context, WordSession &word, const QString &plannedPath,
                              const QString &outputPath);
    void expectSave(Context &context, WordSession *word, const QString &outputPath);
    // outputPath: the name claimed for the document from plannedPath, the name it would have alone.
    void saveDocument(Context &context, WordSession *word, const QString &plannedPath, const QString &outputPath,
                      int pagesPlaced);
    void showFileProgress(Context &context, int i, const QString &tiffPath, int firstLine);
    void showPageProgress(Context &context, int i, const QString &tiffPath, int page, int pagesInFile);
    // The documents the run would save over files that exist now, as the options stand.
    QStringList existingDocuments() const;
    // Why the file gave no or fewer pages than it holds; "" when it gave them all.
    QString fileProblem(const Context &context, const FileConversion *file, const FileOutcome &outcome) const;
    // The list as it stands now: its length, and the path at a 1-based position ("" past its end).
    int itemCount() const;
    QString itemText(int i) const;
    // The chosen output folder, with "~" read as the home folder.
    QString outputFolder() const;
    // The folder of one file's own document, "~" read as the home folder.
    QString separateDocumentFolder(const QString &tiffPath) const;

    Platform &m_platform;
    RunObserver &m_observer;
    WordSessionFactory m_wordFactory;
    ConversionRequest m_request; // of the run going on
    bool m_converting = false;
    RunSummary m_summary;
};

} // namespace kestrune
