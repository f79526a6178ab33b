#pragma once

#include "convert/runsummary.h"

#include <QList>

class QIODevice;

namespace kestrune {

// The per-file report of `kestrune --convert --report FILE`: one JSON object a line, written as
// each file is done, so a scheduler or a spreadsheet can check every input of a long batch:
// {"input": ..., "document": ..., "pages": 4, "placed": 4, "status": "ok", "reason": "", "warnings": []}.
// status is "ok" (every page, with its text where text was asked for, in a saved document),
// "partial" (some), "failed" (none; the line names no document) or "skipped" (its document existed,
// or came to exist during the run, and was kept). warnings lists what pages were converted without
// ("page 2: ..."); they fail nothing. A file is done when its document's save has ended; its line
// names the document as it was saved.
class BatchReport
{
public:
    explicit BatchReport(QIODevice &output);

    void fileFinished(const FileOutcome &outcome);
    void documentEnded(const DocumentEnd &end);
    // Files whose document was never saved (a stopped run) are reported as failed.
    void runEnded(bool stopped);

private:
    void write(const FileOutcome &outcome, const QString &status, const QString &reason);

    QIODevice &m_output;
    QList<FileOutcome> m_waiting; // finished files whose document is not saved yet
};

} // namespace kestrune
