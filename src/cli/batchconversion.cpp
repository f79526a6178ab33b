#include "cli/batchconversion.h"

#include "cli/batchinputs.h"
#include "cli/batchreport.h"
#include "cli/consoleplatform.h"
#include "cli/interruption.h"
#include "core/nativepath.h"
#include "document/documentwriter.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <optional>

namespace kestrune {

namespace {

QString pagesText(int pages)
{
    return pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pages);
}

// A file left out because its document was kept is done as well: an earlier run made it.
bool gaveAllPages(const FileOutcome &outcome)
{
    return outcome.skipped
        || (outcome.pagesInFile > 0 && outcome.pagesPlaced >= outcome.pagesInFile && outcome.textProblems.isEmpty());
}

void printSummary(const RunSummary &summary, qsizetype filesListed, bool quiet, bool listDocuments,
                  QTextStream &out, QTextStream &diagnostics)
{
    for (const QString &note : summary.notes)
        diagnostics << "kestrune: " << note << Qt::endl;
    // Without --quiet, each file's progress line has told its outcome already: one line a file.
    for (const FileOutcome &outcome : summary.files) {
        if (quiet && !gaveAllPages(outcome))
            diagnostics << "kestrune: " << outcome.path << ": " << outcomeText(outcome) << Qt::endl;
    }
    if (summary.files.size() < static_cast<size_t>(filesListed))
        diagnostics << "kestrune: " << filesListed - qsizetype(summary.files.size()) << " of " << filesListed
                    << " files were not converted" << Qt::endl;
    for (const DocumentFailure &document : summary.documentsFailed)
        diagnostics << "kestrune: not saved: " << document.path << ": " << document.reason << Qt::endl;
    if (listDocuments) {
        // Each name as its own bytes, so a script reading the list finds every document.
        out.flush();
        for (const QString &document : summary.documentsSaved) {
            if (QIODevice *device = out.device())
                device->write(pathBytes(document) + '\n');
            else
                out << shownPath(document) << Qt::endl;
        }
    }
}

// Whether a document can be saved into the folder: a probe file is made and removed, which also
// finds a read-only mount and a full quota that the folder's permissions do not show.
bool canWriteInto(const QString &folder, QString *reason)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".kestrune-probe-XXXXXX")));
    if (probe.open())
        return true;
    *reason = probe.errorString();
    return false;
}

} // namespace

ConsoleRunControls::ConsoleRunControls(const BatchOptions &options, const QStringList &files,
                                       QTextStream &diagnostics, const QHash<QString, QString> &roots,
                                       BatchReport *report)
    : m_options(options), m_files(files), m_diagnostics(diagnostics), m_roots(roots), m_report(report)
{
}

QString ConsoleRunControls::separateDocumentFolder(const QString &tiffPath) const
{
    if (!m_options.mirror)
        return m_options.outputFolder;
    return mirroredFolder(m_options.outputFolder, m_roots.value(tiffPath, FolderOfPath(tiffPath)), tiffPath);
}

QString ConsoleRunControls::combinedDocumentName() const
{
    return m_options.documentName.isEmpty() ? RunControls::combinedDocumentName() : m_options.documentName;
}

void ConsoleRunControls::documentEnded(const DocumentEnd &end)
{
    if (m_report)
        m_report->documentEnded(end);
}

void ConsoleRunControls::runEnded(const RunSummary &summary)
{
    if (m_report)
        m_report->runEnded(summary.stopped);
}

int ConsoleRunControls::itemCount() const
{
    return int(m_files.size());
}

QString ConsoleRunControls::itemText(int i) const
{
    return m_files.value(i - 1);
}

// The line for a file is printed when it is finished, with its page count.
void ConsoleRunControls::setProgress(double, const QString &) {}

void ConsoleRunControls::setBusy(bool) {}

// The run's closing box is replaced by the summary printed after the run; every message of the
// run itself tells of a problem and is printed.
void ConsoleRunControls::showMessage(const QString &text)
{
    m_diagnostics << "kestrune: " << consoleText(text) << Qt::endl;
}

void ConsoleRunControls::fileFinished(const FileOutcome &outcome)
{
    if (m_report)
        m_report->fileFinished(outcome);
    ++m_filesFinished;
    if (m_options.quiet)
        return;
    m_diagnostics << '[' << m_filesFinished << '/' << m_files.size() << "] " << FileNameOfPath(outcome.path) << ": "
                  << outcomeText(outcome) << Qt::endl;
}

QString outcomeText(const FileOutcome &outcome)
{
    if (outcome.skipped)
        return QStringLiteral("skipped (%1)").arg(outcome.problem);
    if (outcome.pagesInFile == 0)
        return QStringLiteral("no pages (%1)")
            .arg(outcome.problem.isEmpty() ? QStringLiteral("not a readable TIFF file") : outcome.problem);
    QString text = pagesText(outcome.pagesPlaced);
    if (outcome.pagesPlaced < outcome.pagesInFile) {
        text = QStringLiteral("%1 of %2").arg(outcome.pagesPlaced).arg(pagesText(outcome.pagesInFile));
        if (!outcome.problem.isEmpty())
            text += QStringLiteral(" (%1)").arg(outcome.problem);
    }
    if (!outcome.textProblems.isEmpty())
        text += QStringLiteral("; no text recognised on %1").arg(outcome.textProblems.join(QStringLiteral("; ")));
    return text;
}

int batchExitStatus(const RunSummary &summary, qsizetype filesListed, int problemsReported, int stopSignal)
{
    if (summary.stopped)
        return BatchExit::stoppedBy(stopSignal);
    const bool everyFileComplete = summary.files.size() == static_cast<size_t>(filesListed)
        && std::all_of(summary.files.cbegin(), summary.files.cend(), gaveAllPages);
    const bool everyFileSkipped = !summary.files.empty()
        && std::all_of(summary.files.cbegin(), summary.files.cend(), [](const FileOutcome &file) { return file.skipped; });
    const bool everyDocumentSaved = summary.documentsFailed.empty() && (!summary.documentsSaved.isEmpty() || everyFileSkipped);
    return problemsReported == 0 && everyFileComplete && everyDocumentSaved ? BatchExit::Complete : BatchExit::Problems;
}

int runBatchConversion(const BatchOptions &options, const QStringList &inputs, ConsolePlatform &platform,
                       QTextStream &out, QTextStream &diagnostics)
{
    // Converting for hours to find at the end that nothing can be saved helps nobody.
    if (!options.beside) {
        QString reason;
        if (!canWriteInto(options.outputFolder, &reason)) {
            diagnostics << "kestrune: cannot write into the output folder " << options.outputFolder << ": " << reason
                        << Qt::endl;
            return BatchExit::UsageError;
        }
    }
    QStringList names = inputs;
    if (!options.filesFrom.isEmpty()) {
        QFile list;
        const bool opened = options.filesFrom == QLatin1String("-") ? list.open(stdin, QIODevice::ReadOnly)
                                                                    : (list.setFileName(options.filesFrom),
                                                                       list.open(QIODevice::ReadOnly));
        if (!opened) {
            diagnostics << "kestrune: cannot read the list " << options.filesFrom << ": " << list.errorString()
                        << Qt::endl;
            return BatchExit::UsageError;
        }
        names += readInputList(list, options.nullSeparated, QDir::currentPath());
    }
    BatchInputs collected = collectBatchInputs(names, options.extension, platform);
    collected.files = shardOf(collected.files, options.shardIndex, options.shardCount);
    for (const QString &problem : collected.problems)
        diagnostics << "kestrune: " << problem << Qt::endl;
    if (collected.files.isEmpty()) {
        // Each problem has had its line already.
        if (!collected.problems.isEmpty())
            return BatchExit::Problems;
        // More shards than files leaves some empty: their part of the work is done.
        if (options.shardCount > 1) {
            diagnostics << "kestrune: shard " << options.shardIndex << '/' << options.shardCount << " holds no files"
                        << Qt::endl;
            return BatchExit::Complete;
        }
        if (names.isEmpty()) {
            const QString list = options.filesFrom == QLatin1String("-") ? QStringLiteral("standard input")
                                                                         : QStringLiteral("the list ") + options.filesFrom;
            diagnostics << "kestrune: no files to convert: " << list << " names no files" << Qt::endl;
            return BatchExit::Problems;
        }
        const QString which = options.extension == QLatin1String("*") ? QString() : QLatin1Char('.') + options.extension + QLatin1Char(' ');
        diagnostics << "kestrune: no files to convert: the folders given hold no " << which << "files" << Qt::endl;
        return BatchExit::Problems;
    }

    QFile reportFile;
    std::optional<BatchReport> report;
    if (!options.report.isEmpty()) {
        const bool opened = options.report == QLatin1String("-")
            ? reportFile.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)
            : (reportFile.setFileName(options.report), reportFile.open(QIODevice::WriteOnly | QIODevice::Append));
        if (!opened) {
            diagnostics << "kestrune: cannot write the report " << options.report << ": " << reportFile.errorString()
                        << Qt::endl;
            return BatchExit::UsageError;
        }
        report.emplace(reportFile);
    }
    ConsoleRunControls controls(options, collected.files, diagnostics, collected.roots, report ? &*report : nullptr);
    ConversionRun run(platform, controls, [] { return std::make_unique<DocumentWriter>(); });
    const Interruption interruption([&run] { run.requestStop(); });
    const RunSummary &summary = run.run();
    if (summary.stopped)
        diagnostics << "kestrune: stopped; the document in progress was not saved" << Qt::endl;

    // A report on standard output lists the documents itself.
    printSummary(summary, collected.files.size(), options.quiet,
                 !options.quiet && options.report != QLatin1String("-"), out, diagnostics);
    return batchExitStatus(summary, collected.files.size(), platform.errorReportCount() + int(collected.problems.size()),
                           interruption.signalNumber());
}

} // namespace kestrune
