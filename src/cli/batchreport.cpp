/*
 * Writes a report of one JSON object a line for each input file. A skipped file is written as soon
 * as it finishes; any other file waits in m_waiting until the document it went into ends, since
 * only then is its status known. When the run ends, files still waiting are written as failed, or
 * as not converted if the run was stopped, and after a stop every input never reported gets a line
 * too. m_reported holds each path that has had a line, for that last step.
 */
#include "cli/batchreport.h"

#include "convert/problemreasons.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestrune {

namespace {

// Both strings are shared by the stopped cases of runEnded; NotConverted also tells write to leave
// the document out.
const QString NotConverted = QStringLiteral("not converted");
const QString StoppedReason = QStringLiteral("the run was stopped");

} // namespace

BatchReport::BatchReport(QIODevice &output, const QStringList &inputs) : m_output(output), m_inputs(inputs) {}

void BatchReport::write(const FileOutcome &outcome, const QString &status, const QString &reason)
{
    // A failed or unfinished file's document was never written: the line names none.
    const bool written = status != QLatin1String("failed") && status != NotConverted;
    const QString document = written ? outcome.document : QString();
    const QJsonObject line{{QStringLiteral("input"), outcome.path},
                           {QStringLiteral("document"), document},
                           {QStringLiteral("pages"), outcome.pagesInFile},
                           {QStringLiteral("placed"), outcome.pagesPlaced},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("reason"), reason},
                           {QStringLiteral("warnings"), QJsonArray::fromStringList(outcome.warnings)}};
    // One write a line: readers of a growing report, and other runs appending to the same file,
    // never meet half a line.
    m_output.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    // Recorded so runEnded can find the inputs that never had a line.
    m_reported.insert(outcome.path);
}

void BatchReport::fileFinished(const FileOutcome &outcome)
{
    // A skipped file has no document to wait for, so its line is written at once.
    if (outcome.skipped)
        write(outcome, QStringLiteral("skipped"), outcome.problem);
    else
        m_waiting.append(outcome);
}

void BatchReport::documentEnded(const DocumentEnd &end)
{
    const bool saved = !end.savedAs.isEmpty();
    for (qsizetype i = 0; i < m_waiting.size();) {
        FileOutcome outcome = m_waiting.at(i);
        // Outcomes are matched by document path, so one end resolves every file combined into that
        // document.
        if (outcome.document != end.path) {
            ++i;
            continue;
        }
        m_waiting.removeAt(i);
        // A kept document was made by an earlier run, so its files are reported as skipped.
        if (end.kept) {
            write(outcome, QStringLiteral("skipped"), keptDocumentReason(end.path));
            continue;
        }
        // The line names the path the document was actually saved under.
        if (saved)
            outcome.document = end.savedAs;
        if (!saved || outcome.pagesPlaced == 0) {
            QString reason = outcome.problem;
            // The file's own problem stays the reason only when it placed no pages and has a
            // problem; otherwise the reason is the unsaved document, with its reason when one is
            // given.
            if (outcome.pagesPlaced > 0 || reason.isEmpty()) {
                reason = QStringLiteral("its document was not saved");
                if (!end.reason.isEmpty())
                    reason += QStringLiteral(": ") + end.reason;
            }
            write(outcome, QStringLiteral("failed"), reason);
            continue;
        }
        // A page without the text asked for is a page that did not come out whole.
        QStringList problems;
        if (outcome.pagesPlaced < outcome.pagesInFile)
            problems << outcome.problem;
        if (!outcome.textProblems.isEmpty())
            problems << QStringLiteral("no text recognised on ") + outcome.textProblems.join(QStringLiteral("; "));
        // Text shortfalls are added one by one to the problems, in their order.
        problems << outcome.textShortfalls;
        if (problems.isEmpty())
            write(outcome, QStringLiteral("ok"), QString());
        else
            write(outcome, QStringLiteral("partial"), problems.join(QStringLiteral("; ")));
    }
}

void BatchReport::runEnded(bool stopped)
{
    for (const FileOutcome &outcome : std::as_const(m_waiting)) {
        // Files still waiting when a stop ends the run are not converted; otherwise their document
        // never ended and they count as failed.
        if (stopped)
            write(outcome, NotConverted, StoppedReason);
        else
            write(outcome, QStringLiteral("failed"), QStringLiteral("its document was not saved"));
    }
    m_waiting.clear();
    // Only a stopped run can leave inputs that never finished, so only then are the rest named.
    if (!stopped)
        return;
    for (const QString &input : std::as_const(m_inputs)) {
        // Such a line has only the input path, with an empty document, zero pages and no warnings.
        if (!m_reported.contains(input))
            write(FileOutcome{input}, NotConverted, StoppedReason);
    }
}

} // namespace kestrune
