#pragma once

#include "convert/runsummary.h"

#include <QList>
#include <QSet>
#include <QStringList>

class QIODevice;

namespace kestrune {

// The per-file report of `kestrune --convert --report FILE`: one JSON object a line, written as
// each file is done, so a scheduler or a spreadsheet can check every input of a long batch:
// {"input": ..., "document": ..., "pages": 4, "placed": 4, "status": "ok", "reason": "", "warnings": []}.
// status is "ok" (every page, with its text where text was asked for, in a saved document),
// "partial" (some), "failed" (none; the line names no document) or "skipped" (its document existed,
// or came to exist during the run, and was kept). warnings lists what pages were converted without
// ("page 2: ..."); they fail nothing. A file is done when its document's save has ended; its line
// names the document as it was saved. Each line reaches the output in one write as soon as it is
// known, so a run killed at any moment leaves a line for every document it finished. A stopped run
// ends with a line for each of its inputs it did not finish: "not converted", "the run was stopped".
class BatchReport
{
public:
    // inputs: every file the run was given, so a stopped run can account for each.
    BatchReport(QIODevice &output, const QStringList &inputs);

    void fileFinished(const FileOutcome &outcome);
    void documentEnded(const DocumentEnd &end);
    // Files whose document was never saved are reported as failed, or as not converted when the
    // run was stopped, as is every input the stopped run never reached.
    void runEnded(bool stopped);

private:
    void write(const FileOutcome &outcome, const QString &status, const QString &reason);

    QIODevice &m_output;
    QStringList m_inputs;
    QSet<QString> m_reported;
    QList<FileOutcome> m_waiting; // finished files whose document is not saved yet
};

} // namespace kestrune
