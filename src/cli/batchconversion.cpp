/*
 * Runs a conversion without a window: gathers the files of the command line and of an optional
 * list, keeps this run's shard, opens an optional report, and drives ConversionRun with a console
 * observer that prints one line per finished file. After the run it prints a summary and derives
 * the exit status from the summary and the problems counted. The output folder is checked before
 * any input is read, and the report is synced to disk before the summary is printed.
 * listBatchInputs uses the same gathering step, so its list is the one a conversion would take.
 */
#include "cli/batchconversion.h"

#include "cli/batchinputs.h"
#include "cli/batchreport.h"
#include "cli/consoleplatform.h"
#include "cli/interruption.h"
#include "core/nativepath.h"
#include "document/documentwriter.h"
#include "util/filesync.h"
#include "util/outputfolder.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <optional>
#include <stop_token>

namespace kestrune {

namespace {

QString pagesText(int pages)
{
    // One page is singular; any other count, zero included, takes the plural.
    return pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pages);
}

// A file left out because its document was kept is done as well: an earlier run made it.
bool gaveAllPages(const FileOutcome &outcome)
{
    // A file with no pages never counts as complete, and a file that placed every page still does
    // not when text was missing or fell short on any page.
    return outcome.skipped
        || (outcome.pagesInFile > 0 && outcome.pagesPlaced >= outcome.pagesInFile && outcome.textProblems.isEmpty()
            && outcome.textShortfalls.isEmpty());
}

void printSummary(const RunSummary &summary, qsizetype filesListed, bool quiet, bool listDocuments,
                  QTextStream &out, QTextStream &diagnostics)
{
    // The run's notes come first, ahead of the per-file lines.
    for (const QString &note : summary.notes)
        diagnostics << "kestrune: " << note << Qt::endl;
    // Without --quiet, each file's progress line has told its outcome already: one line a file.
    for (const FileOutcome &outcome : summary.files) {
        // Under --quiet no progress lines were printed, so only the files that did not give all
        // their pages are named here; complete ones stay silent.
        if (quiet && !gaveAllPages(outcome))
            diagnostics << "kestrune: " << outcome.path << ": " << outcomeText(outcome) << Qt::endl;
    }
    // Counts the listed files the run gave no outcome for: 12 listed and 9 outcomes prints "3 of
    // 12 files were not converted".
    if (summary.files.size() < static_cast<size_t>(filesListed))
        diagnostics << "kestrune: " << filesListed - qsizetype(summary.files.size()) << " of " << filesListed
                    << " files were not converted" << Qt::endl;
    for (const DocumentFailure &document : summary.documentsFailed)
        diagnostics << "kestrune: not saved: " << document.path << ": " << document.reason << Qt::endl;
    if (listDocuments) {
        // Each name as its own bytes, so a script reading the list finds every document.
        out.flush();
        for (const QString &document : summary.documentsSaved) {
            // A stream with no device behind it falls back to the shown form of each path.
            if (QIODevice *device = out.device())
                device->write(pathBytes(document) + '\n');
            else
                out << shownPath(document) << Qt::endl;
        }
    }
}

// The files of the command line and of --files-from, as a run with these options takes them, with
// each problem and note printed; nullopt when the list cannot be read (said on diagnostics).
std::optional<BatchInputs> gatherInputs(const BatchOptions &options, const QStringList &inputs, Platform &platform,
                                        QTextStream &diagnostics)
{
    // Names from the command line come first, then those of the list in the list's order.
    QStringList names = inputs;
    if (!options.filesFrom.isEmpty()) {
        QFile list;
        // "-" reads the list from standard input; otherwise the comma expression sets the file
        // name and then opens it.
        const bool opened = options.filesFrom == QLatin1String("-") ? list.open(stdin, QIODevice::ReadOnly)
                                                                    : (list.setFileName(options.filesFrom),
                                                                       list.open(QIODevice::ReadOnly));
        if (!opened) {
            diagnostics << "kestrune: cannot read the list " << options.filesFrom << ": " << list.errorString()
                        << Qt::endl;
            return std::nullopt;
        }
        // Relative names in the list are made absolute from the current folder.
        names += readInputList(list, options.nullSeparated, QDir::currentPath());
    }
    BatchInputs collected = collectBatchInputs(names, options.extension, platform);
    // Sharding comes after the duplicates are removed, so runs given the same inputs split the
    // same ordered list.
    collected.files = shardOf(collected.files, options.shardIndex, options.shardCount);
    for (const QString &problem : std::as_const(collected.problems))
        diagnostics << "kestrune: " << problem << Qt::endl;
    for (const QString &note : std::as_const(collected.notes))
        diagnostics << "kestrune: " << note << Qt::endl;
    // This records whether anything was named before folders were expanded, so nothingToDo can
    // tell an empty list from folders with no matching files.
    collected.namesGiven = !names.isEmpty();
    return collected;
}

// The exit status, and its message, of a command line whose inputs hold no file to convert.
int nothingToDo(const BatchOptions &options, const BatchInputs &collected, QTextStream &diagnostics)
{
    // Each problem has had its line already.
    if (!collected.problems.isEmpty())
        return BatchExit::Problems;
    // More shards than files leaves some empty: their part of the work is done.
    if (options.shardCount > 1) {
        // Example: "shard 3/4 holds no files", with exit status Complete.
        diagnostics << "kestrune: shard " << options.shardIndex << '/' << options.shardCount << " holds no files"
                    << Qt::endl;
        return BatchExit::Complete;
    }
    // Nothing at all was named: the message names the list that held no names.
    if (!collected.namesGiven) {
        const QString list = options.filesFrom == QLatin1String("-") ? QStringLiteral("standard input")
                                                                     : QStringLiteral("the list ") + options.filesFrom;
        diagnostics << "kestrune: no files to convert: " << list << " names no files" << Qt::endl;
        return BatchExit::Problems;
    }
    // The extension "*" takes every file, so the message leaves it out: "hold no files" instead of
    // "hold no .tif files".
    const QString which = options.extension == QLatin1String("*") ? QString() : QLatin1Char('.') + options.extension + QLatin1Char(' ');
    diagnostics << "kestrune: no files to convert: the folders given hold no " << which << "files" << Qt::endl;
    return BatchExit::Problems;
}

} // namespace

ConversionRequest batchRequest(const BatchOptions &options, const QStringList &files,
                               const QHash<QString, QString> &roots)
{
    ConversionRequest request;
    RunChoices::Values choices;
    choices.files = files;
    // Files are combined into one document unless --separate was given.
    choices.combine = !options.separate;
    choices.autosize = options.autosize;
    choices.destination = options.beside ? Destination::BesideOriginal : Destination::ChosenFolder;
    choices.outputFolder = options.outputFolder;
    // The choices are shared by pointer, so every part of the run reads one set of values.
    request.choices = std::make_shared<RunChoices>(std::move(choices));
    request.bilevelPages = options.bilevelPages;
    request.recognitionLanguage = options.ocrLanguage;
    request.textPlacement = options.ocrPlacement;
    request.converterLimit = options.jobs;
    request.existingDocuments = options.existing;
    // A report line and a skipping rerun both take a document under its name as converted.
    request.syncDocuments = !options.report.isEmpty() || options.existing == ExistingDocuments::Skip;
    // Without --document-name, the request keeps its own default name for the combined document.
    if (!options.documentName.isEmpty())
        request.combinedDocumentName = options.documentName;
    if (options.mirror) {
        // roots is copied into the lambda, so the request does not depend on the caller's hash. A
        // file with no entry takes its own folder as root, which mirroredFolder maps to the output
        // folder itself.
        request.separateDocumentFolder = [roots](const QString &outputFolder, const QString &tiffPath) {
            return mirroredFolder(outputFolder, roots.value(tiffPath, folderOfPath(tiffPath)), tiffPath);
        };
    }
    return request;
}

// The observer keeps references to options and diagnostics, which must outlive it; report may be
// null.
ConsoleRunObserver::ConsoleRunObserver(const BatchOptions &options, qsizetype fileCount, QTextStream &diagnostics,
                                       BatchReport *report)
    : m_options(options), m_fileCount(fileCount), m_diagnostics(diagnostics), m_report(report)
{
}

void ConsoleRunObserver::documentEnded(const DocumentEnd &end)
{
    // Without a report, document ends need no handling here.
    if (m_report)
        m_report->documentEnded(end);
}

void ConsoleRunObserver::runEnded(const RunSummary &summary)
{
    if (m_report)
        m_report->runEnded(summary.stopped);
}

// The run's closing box is replaced by the summary printed after the run; every message of the
// run itself tells of a problem and is printed.
void ConsoleRunObserver::showMessage(const QString &text)
{
    // Each message is passed through consoleText before it is printed.
    m_diagnostics << "kestrune: " << consoleText(text) << Qt::endl;
}

void ConsoleRunObserver::fileFinished(const FileOutcome &outcome)
{
    if (m_report)
        m_report->fileFinished(outcome);
    // The counter advances under --quiet as well; only the printing is skipped.
    ++m_filesFinished;
    if (m_options.quiet)
        return;
    // Only the file name is shown, not the whole path, together with its outcome text.
    m_diagnostics << '[' << m_filesFinished << '/' << m_fileCount << "] " << fileNameOfPath(outcome.path) << ": "
                  << outcomeText(outcome) << Qt::endl;
}

QString outcomeText(const FileOutcome &outcome)
{
    // The checks run in order: skipped, then no pages, then a page count; the text and warning
    // suffixes are added only to a page count.
    if (outcome.skipped)
        return QStringLiteral("skipped (%1)").arg(outcome.problem);
    // A file with no pages and no problem given reads "no pages (not a readable TIFF file)".
    if (outcome.pagesInFile == 0)
        return QStringLiteral("no pages (%1)")
            .arg(outcome.problem.isEmpty() ? QStringLiteral("not a readable TIFF file") : outcome.problem);
    QString text = pagesText(outcome.pagesPlaced);
    if (outcome.pagesPlaced < outcome.pagesInFile) {
        // Two of four pages placed with the problem "bad strip" reads "2 of 4 pages (bad strip)".
        text = QStringLiteral("%1 of %2").arg(outcome.pagesPlaced).arg(pagesText(outcome.pagesInFile));
        if (!outcome.problem.isEmpty())
            text += QStringLiteral(" (%1)").arg(outcome.problem);
    }
    // The suffixes follow in a fixed order (text missing, text shortfalls, warnings), each after
    // "; ".
    if (!outcome.textProblems.isEmpty())
        text += QStringLiteral("; no text recognised on %1").arg(outcome.textProblems.join(QStringLiteral("; ")));
    if (!outcome.textShortfalls.isEmpty())
        text += QStringLiteral("; %1").arg(outcome.textShortfalls.join(QStringLiteral("; ")));
    if (!outcome.warnings.isEmpty())
        text += QStringLiteral("; warning: %1").arg(outcome.warnings.join(QStringLiteral("; ")));
    return text;
}

int batchExitStatus(const RunSummary &summary, qsizetype filesListed, int problemsReported, int stopSignal)
{
    // A stopped run takes its status from the signal, whatever the files gave.
    if (summary.stopped)
        return BatchExit::stoppedBy(stopSignal);
    // Complete needs an outcome for every listed file, and every one of them must have given all
    // its pages.
    const bool everyFileComplete = summary.files.size() == static_cast<size_t>(filesListed)
        && std::all_of(summary.files.cbegin(), summary.files.cend(), gaveAllPages);
    const bool everyFileSkipped = !summary.files.empty()
        && std::all_of(summary.files.cbegin(), summary.files.cend(), [](const FileOutcome &file) { return file.skipped; });
    // A run in which every file was skipped saves no document yet counts as saved; any failed
    // document rules this out.
    const bool everyDocumentSaved = summary.documentsFailed.empty() && (!summary.documentsSaved.isEmpty() || everyFileSkipped);
    // Any reported problem turns an otherwise complete run into Problems.
    return problemsReported == 0 && everyFileComplete && everyDocumentSaved ? BatchExit::Complete : BatchExit::Problems;
}

int runBatchConversion(const BatchOptions &options, const QStringList &inputs, ConsolePlatform &platform,
                       QTextStream &out, QTextStream &diagnostics, WordSessionFactory wordFactory)
{
    // Converting for hours to find at the end that nothing can be saved helps nobody.
    if (!options.beside) {
        // Checked only when documents go to a chosen folder; with --beside each document goes
        // beside its original.
        if (const QString reason = outputFolderProblem(options.outputFolder); !reason.isEmpty()) {
            diagnostics << "kestrune: cannot write into the output folder " << options.outputFolder << ": " << reason
                        << Qt::endl;
            return BatchExit::UsageError;
        }
    }
    std::optional<BatchInputs> collected = gatherInputs(options, inputs, platform, diagnostics);
    if (!collected)
        return BatchExit::UsageError;
    // An empty shard or an empty list ends here, with the status nothingToDo picks.
    if (collected->files.isEmpty())
        return nothingToDo(options, *collected, diagnostics);

    QFile reportFile;
    std::optional<BatchReport> report;
    if (!options.report.isEmpty()) {
        // "-" writes the report to standard output; a file is opened for appending so several runs
        // can share one report, and both are unbuffered so each line goes out as it is written.
        const bool opened = options.report == QLatin1String("-")
            ? reportFile.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)
            : (reportFile.setFileName(options.report),
               reportFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
        if (!opened) {
            diagnostics << "kestrune: cannot write the report " << options.report << ": " << reportFile.errorString()
                        << Qt::endl;
            return BatchExit::UsageError;
        }
        // The report gets the whole file list, so after a stop it can give a line to every file it
        // never heard of.
        report.emplace(reportFile, collected->files);
    }
    ConsoleRunObserver observer(options, collected->files.size(), diagnostics, report ? &*report : nullptr);
    // Without a factory, documents are written by the program's own DocumentWriter.
    if (!wordFactory)
        wordFactory = [] { return std::make_unique<DocumentWriter>(); };
    ConversionRun run(platform, observer, std::move(wordFactory));
    std::stop_source stop;
    // The interruption handler only requests a stop; the run sees it through the token and ends
    // early with summary.stopped set.
    const Interruption interruption([&stop] { stop.request_stop(); });
    // The summary is a reference into run, which lives until the end of this function.
    const RunSummary &summary = run.run(batchRequest(options, collected->files, collected->roots), stop.get_token());
    if (summary.stopped)
        diagnostics << "kestrune: stopped; the document in progress was not saved" << Qt::endl;
    // The report is what a scheduler reads after a crash of the machine too.
    if (report && options.report != QLatin1String("-")) {
        if (const QString reason = syncToDisk(reportFile); !reason.isEmpty())
            diagnostics << "kestrune: the report " << options.report << " may not be complete on disk: " << reason
                        << Qt::endl;
    }

    // A report on standard output lists the documents itself.
    printSummary(summary, collected->files.size(), options.quiet,
                 !options.quiet && options.report != QLatin1String("-"), out, diagnostics);
    // The problems counted are the platform's error reports plus the input problems; any one of
    // them means Problems.
    return batchExitStatus(summary, collected->files.size(), platform.errorReportCount() + int(collected->problems.size()),
                           interruption.signalNumber());
}

int listBatchInputs(const BatchOptions &options, const QStringList &inputs, Platform &platform, QTextStream &out,
                    QTextStream &diagnostics)
{
    const std::optional<BatchInputs> collected = gatherInputs(options, inputs, platform, diagnostics);
    if (!collected)
        return BatchExit::UsageError;
    if (collected->files.isEmpty())
        return nothingToDo(options, *collected, diagnostics);
    // Each name as its own bytes, so the list given back with --files-from names the same files.
    const char separator = options.nullSeparated ? '\0' : '\n';
    // Flushed first for the same reason as the document list: buffered text must come out before
    // the raw bytes.
    out.flush();
    for (const QString &file : collected->files) {
        if (QIODevice *device = out.device())
            device->write(pathBytes(file) + separator);
        else
            out << shownPath(file) << separator;
    }
    // Files were listed, but any input problem still makes the status Problems, as a conversion of
    // these inputs would give.
    return collected->problems.isEmpty() ? BatchExit::Complete : BatchExit::Problems;
}

} // namespace kestrune

