#pragma once

#include "convert/bilevelformat.h"
#include "convert/runsummary.h"

#include <QString>

#include <functional>
#include <memory>
#include <stop_token>

namespace kestrune {

class FileConversion;
class Platform;
class WordSession;

// What a run does with documents that would be saved over files that existed before it started.
enum class ExistingDocuments {
    Replace,  // save over them
    KeepBoth, // give each new document the next free name: "convert_result (2).doc"
    Cancel,   // convert nothing
    Skip,     // leave each of them, and convert nothing for it (the command line's reruns)
};

// What the run reads from the window and shows on it. The window implements it; the run reads
// the controls themselves, at the moments it needs them, so changes during a run take effect.
class RunControls
{
public:
    virtual ~RunControls() = default;
    virtual int itemCount() const = 0;
    // The text of list item i, 1-based; "" when there is no such item.
    virtual QString itemText(int i) const = 0;
    virtual bool combineSelected() const = 0;            // Option1
    virtual bool autosizeSelected() const = 0;           // Option4
    virtual bool saveToFolderSelected() const = 0;       // Option5
    virtual bool saveBesideOriginalSelected() const = 0; // Option6
    virtual QString outputFolderText() const = 0;        // Text1
    virtual void setProgress(double percent, const QString &text) = 0;
    // Shows the window busy while the run works, and idle again when it ends.
    virtual void setBusy(bool busy) = 0;
    // A message with an OK button and the application title.
    virtual void showMessage(const QString &text) = 0;
    // The run has ended (not when it was refused before its start): what it achieved, for the
    // closing message. A stopped run ends too, with its summary saying so.
    virtual void runEnded(const RunSummary &summary) = 0;
    virtual BilevelFormat bilevelPages() const { return BilevelFormat::Jpeg; }
    // The language of the text recognised on each page (Tesseract's "eng", "deu+eng"); "" for
    // pictures only.
    virtual QString recognitionLanguage() const { return {}; }
    // How many tools may convert at once; 0 lets the run use one per core.
    virtual int converterLimit() const { return 0; }
    virtual void fileFinished(const FileOutcome &outcome) { Q_UNUSED(outcome); }
    // Asked once before the run when some of its documents would be saved over these existing
    // files; a run without anyone to ask replaces them, as a save over them would.
    virtual ExistingDocuments askAboutExistingDocuments(const QStringList &paths)
    {
        Q_UNUSED(paths);
        return ExistingDocuments::Replace;
    }
    // The folder of one file's own document when documents go to the chosen folder: that folder,
    // unless the front end keeps each input's place below it (the command line's --mirror).
    virtual QString separateDocumentFolder(const QString &tiffPath) const
    {
        Q_UNUSED(tiffPath);
        return outputFolderText();
    }
    // The file name of the combined document.
    virtual QString combinedDocumentName() const { return QStringLiteral("convert_result.doc"); }
    // What a save does when its document's name has been taken since the run began, in a run that
    // asked nothing because no document existed then: the next free name, unless the front end
    // was told in advance (the command line's --existing).
    virtual ExistingDocuments whenNameTakenDuringRun() const { return ExistingDocuments::KeepBoth; }
    // A document's save has ended, written or not; not called when the run stopped first.
    virtual void documentEnded(const DocumentEnd &end) { Q_UNUSED(end); }
};

using WordSessionFactory = std::function<std::unique_ptr<WordSession>()>;

// The conversion engine behind "Start Converting" and the command line: converts every listed TIFF
// file into one combined document or one document per file, reporting each failing statement and
// going on, so every run reaches its clean-up.
class ConversionRun
{
public:
    ConversionRun(Platform &platform, RunControls &controls, WordSessionFactory wordFactory);

    // Converts the list; returns when the run has ended. A call during a run returns at once.
    // The run also stops once stop is requested, as after requestStop().
    const RunSummary &run(std::stop_token stop = {});
    bool isConverting() const { return m_converting; }
    const RunSummary &summary() const { return m_summary; }
    // Asks a run in progress to stop before its next page; nothing half-written is saved.
    void requestStop() { m_stop.request_stop(); }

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
    // The folder box's text, with "~" read as the home folder.
    QString outputFolder() const;
    // The folder of one file's own document, "~" read as the home folder.
    QString separateDocumentFolder(const QString &tiffPath) const;

    Platform &m_platform;
    RunControls &m_controls;
    WordSessionFactory m_wordFactory;
    bool m_converting = false;
    RunSummary m_summary;
    std::stop_source m_stop;
};

} // namespace kestrune
