#pragma once

#include "cli/commandline.h"
#include "convert/conversionrun.h"

#include <QHash>
#include <QStringList>

class QTextStream;

namespace kestrune {

class BatchReport;
class ConsolePlatform;

// The conversion run's view of a run without a window: the files and options come from the
// command line, and each finished file is one progress line ("[3/12] scan.tif: 4 pages").
class ConsoleRunControls : public RunControls
{
public:
    // roots: the folder each file was found in (BatchInputs::roots), for --mirror; report: where
    // each finished file is reported, if anywhere.
    ConsoleRunControls(const BatchOptions &options, const QStringList &files, QTextStream &diagnostics,
                       const QHash<QString, QString> &roots = {}, BatchReport *report = nullptr);

    int itemCount() const override;
    QString itemText(int i) const override;
    bool combineSelected() const override { return !m_options.separate; }
    bool autosizeSelected() const override { return m_options.autosize; }
    bool saveToFolderSelected() const override { return !m_options.beside; }
    bool saveBesideOriginalSelected() const override { return m_options.beside; }
    QString outputFolderText() const override { return m_options.outputFolder; }
    BilevelFormat bilevelPages() const override { return m_options.bilevelPages; }
    QString recognitionLanguage() const override { return m_options.ocrLanguage; }
    int converterLimit() const override { return m_options.jobs; }
    void setProgress(double percent, const QString &text) override;
    void setBusy(bool busy) override;
    void showMessage(const QString &text) override;
    void runEnded(const RunSummary &summary) override;
    void fileFinished(const FileOutcome &outcome) override;
    ExistingDocuments askAboutExistingDocuments(const QStringList &) override { return m_options.existing; }
    ExistingDocuments whenNameTakenDuringRun() const override { return m_options.existing; }
    QString separateDocumentFolder(const QString &tiffPath) const override;
    QString combinedDocumentName() const override;
    void documentEnded(const DocumentEnd &end) override;

private:
    const BatchOptions &m_options;
    const QStringList &m_files;
    QTextStream &m_diagnostics;
    QHash<QString, QString> m_roots;
    BatchReport *m_report;
    int m_filesFinished = 0;
};

// What a finished file gave, as its progress line says it: "4 pages", "2 of 4 pages", ...
QString outcomeText(const FileOutcome &outcome);

// The exit statuses of `kestrune --convert`.
namespace BatchExit {
constexpr int Complete = 0;    // every file gave all its pages and every document was saved
constexpr int Problems = 1;    // something failed; the other documents are still written
constexpr int UsageError = 2;  // the command line could not be used
// Stopped by a signal: 128 and its number, as shells count it (Ctrl+C 130, a closed terminal 129,
// SIGTERM 143).
constexpr int stoppedBy(int signalNumber) { return 128 + signalNumber; }
}

// Complete when every listed file gave all its pages, every document was saved and nothing was
// reported; stoppedBy(stopSignal) when the run was stopped; Problems otherwise.
int batchExitStatus(const RunSummary &summary, qsizetype filesListed, int problemsReported, int stopSignal);

// What `kestrune --convert` does once its command line is read: collects the files, runs the
// window's conversion engine on them, prints the documents written (on out) and what failed (on
// diagnostics), and returns the exit status.
int runBatchConversion(const BatchOptions &options, const QStringList &inputs, ConsolePlatform &platform,
                       QTextStream &out, QTextStream &diagnostics);

} // namespace kestrune
