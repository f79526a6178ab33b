#include "cli/batchreport.h"

#include "convert/problemreasons.h"

#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>

namespace kestrune {

BatchReport::BatchReport(QIODevice &output) : m_output(output) {}

void BatchReport::write(const FileOutcome &outcome, const QString &status, const QString &reason)
{
    const QJsonObject line{{QStringLiteral("input"), outcome.path},
                           {QStringLiteral("document"), outcome.document},
                           {QStringLiteral("pages"), outcome.pagesInFile},
                           {QStringLiteral("placed"), outcome.pagesPlaced},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("reason"), reason}};
    m_output.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
}

void BatchReport::fileFinished(const FileOutcome &outcome)
{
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
        if (outcome.document != end.path) {
            ++i;
            continue;
        }
        m_waiting.removeAt(i);
        if (end.kept) {
            write(outcome, QStringLiteral("skipped"), keptDocumentReason(end.path));
            continue;
        }
        if (saved)
            outcome.document = end.savedAs;
        if (!saved || outcome.pagesPlaced == 0) {
            const QString reason = outcome.pagesPlaced == 0 && !outcome.problem.isEmpty()
                ? outcome.problem
                : QStringLiteral("its document was not saved");
            write(outcome, QStringLiteral("failed"), reason);
        } else if (outcome.pagesPlaced < outcome.pagesInFile) {
            write(outcome, QStringLiteral("partial"), outcome.problem);
        } else {
            write(outcome, QStringLiteral("ok"), QString());
        }
    }
}

void BatchReport::runEnded(bool stopped)
{
    for (const FileOutcome &outcome : std::as_const(m_waiting))
        write(outcome, QStringLiteral("failed"),
              stopped ? QStringLiteral("the run was stopped before its document was saved")
                      : QStringLiteral("its document was not saved"));
    m_waiting.clear();
}

} // namespace kestrune
