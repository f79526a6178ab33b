#pragma once

#include "cli/commandline.h"
#include "convert/conversionrun.h"
#include "convert/runobserver.h"

#include <QHash>
#include <QStringList>

class QTextStream;

namespace kestrune {

class BatchReport;
class ConsolePlatform;
class Platform;

// The request of `kestrune --convert`: the files and options of its command line. roots: the
// folder each file was found in (BatchInputs::roots), for --mirror.
ConversionRequest batchRequest(const BatchOptions &options, const QStringList &files,
                               const QHash<QString, QString> &roots = {});

// What a run without a window shows: each finished file is one progress line ("[3/12] scan.tif:
// 4 pages"), each message of the run a line of diagnostics, and the report, if any, hears of every
// file and document.
class ConsoleRunObserver : public RunObserver
{
public:
    // fileCount: how many files the run was given; report: where each finished file is reported.
    ConsoleRunObserver(const BatchOptions &options, qsizetype fileCount, QTextStream &diagnostics,
                       BatchReport *report = nullptr);

    // The line for a file is printed when it is finished, with its page count.
    void progressChanged(double, const QString &) override {}
    void showMessage(const QString &text) override;
    void fileFinished(const FileOutcome &outcome) override;
    void documentEnded(const DocumentEnd &end) override;
    void runEnded(const RunSummary &summary) override;

private:
    const BatchOptions &m_options;
    qsizetype m_fileCount;
    QTextStream &m_diagnostics;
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
// diagnostics), and returns the exit status. wordFactory makes the document writer; without one,
// the program's own.
int runBatchConversion(const BatchOptions &options, const QStringList &inputs, ConsolePlatform &platform,
                       QTextStream &out, QTextStream &diagnostics, WordSessionFactory wordFactory = {});

// What `kestrune --list-inputs` does: prints on out the files runBatchConversion would convert with
// these options, one a line (each ended by a NUL byte with --null), each problem on diagnostics,
// and returns the exit status a conversion would have for the inputs alone.
int listBatchInputs(const BatchOptions &options, const QStringList &inputs, Platform &platform, QTextStream &out,
                    QTextStream &diagnostics);

} // namespace kestrune
