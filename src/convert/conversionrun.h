#pragma once

#include "convert/bilevelformat.h"
#include "convert/runsummary.h"

#include <QString>

#include <functional>
#include <memory>
#include <stop_token>

namespace kestrune {

class Platform;
class WordSession;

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
    // How many tools may convert at once; 0 lets the run use one per core.
    virtual int converterLimit() const { return 0; }
    virtual void fileFinished(const FileOutcome &outcome) { Q_UNUSED(outcome); }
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
    const RunSummary &run();
    bool isConverting() const { return m_converting; }
    const RunSummary &summary() const { return m_summary; }
    // Asks a run in progress to stop before its next page; nothing half-written is saved.
    void requestStop() { m_stop.request_stop(); }

private:
    struct Context;
    void runCombined(Context &context);
    void runSeparate(Context &context);
    // Places the pages of the file at this list position in page order; returns how many.
    int placePages(Context &context, WordSession *word, int position, const QString &tiffPath);
    void startDocument(Context &context, std::unique_ptr<WordSession> &word, int firstLine);
    void expectSave(Context &context, WordSession *word, const QString &outputPath);
    void saveDocument(Context &context, WordSession *word, const QString &outputPath, int pagesPlaced);
    void showFileProgress(Context &context, int i, const QString &tiffPath, int firstLine);

    Platform &m_platform;
    RunControls &m_controls;
    WordSessionFactory m_wordFactory;
    bool m_converting = false;
    RunSummary m_summary;
    std::stop_source m_stop;
};

} // namespace kestrune
