/*
 * Forwards a run's reports to the window's observer on the window thread. Progress, busy state,
 * file outcomes and document ends go through post; messages, refusals and the run's end go through
 * run; and the question about existing documents goes through call.
 */
#include "convert/threadedrunobserver.h"

#include "convert/windowthread.h"

namespace kestrune {

void ThreadedRunObserver::progressChanged(double percent, const QString &text)
{
    RunObserver *target = &m_target;
    m_window.post([target, percent, text] { target->progressChanged(percent, text); });
}

void ThreadedRunObserver::busyChanged(bool busy)
{
    RunObserver *target = &m_target;
    m_window.post([target, busy] { target->busyChanged(busy); });
}

void ThreadedRunObserver::showMessage(const QString &text)
{
    RunObserver *target = &m_target;
    m_window.run([target, text] { target->showMessage(text); });
}

void ThreadedRunObserver::refused(const QString &text)
{
    RunObserver *target = &m_target;
    // A refusal goes through run, like a message, and not through post, like progress.
    m_window.run([target, text] { target->refused(text); });
}

void ThreadedRunObserver::fileFinished(const FileOutcome &outcome)
{
    RunObserver *target = &m_target;
    m_window.post([target, outcome] { target->fileFinished(outcome); });
}

void ThreadedRunObserver::documentEnded(const DocumentEnd &end)
{
    RunObserver *target = &m_target;
    m_window.post([target, end] { target->documentEnded(end); });
}

ExistingDocuments ThreadedRunObserver::askAboutExistingDocuments(const QStringList &paths)
{
    RunObserver *target = &m_target;
    // When the window thread gives no answer, the question counts as Cancel, so existing documents
    // are not overwritten unasked.
    return m_window.call<ExistingDocuments>([target, paths] { return target->askAboutExistingDocuments(paths); })
        .value_or(ExistingDocuments::Cancel);
}

void ThreadedRunObserver::runEnded(const RunSummary &summary)
{
    RunObserver *target = &m_target;
    m_window.run([target, summary] { target->runEnded(summary); });
}

} // namespace kestrune
