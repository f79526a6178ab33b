/*
 * Forwards each control of the window to the run's thread through WindowThread. Reads go through
 * call and take a fallback when it yields no value. Progress, busy state and file outcomes go
 * through post, and messages and the run's end go through run. Each lambda captures the target
 * pointer and copies of its arguments, so the queued work refers to the window's controls rather
 * than to this object.
 */
#include "convert/threadedruncontrols.h"

#include "platform/windowthread.h"

namespace kestrune {

int ThreadedRunControls::itemCount() const
{
    RunControls *target = &m_target;
    // With no value, reads fall back to an empty list (0 items and empty texts), false options,
    // JPEG for bilevel pages, no language and a limit of 0.
    return m_window.call<int>([target] { return target->itemCount(); }).value_or(0);
}

QString ThreadedRunControls::itemText(int i) const
{
    RunControls *target = &m_target;
    return m_window.call<QString>([target, i] { return target->itemText(i); }).value_or(QString());
}

bool ThreadedRunControls::combineSelected() const
{
    RunControls *target = &m_target;
    return m_window.call<bool>([target] { return target->combineSelected(); }).value_or(false);
}

bool ThreadedRunControls::autosizeSelected() const
{
    RunControls *target = &m_target;
    return m_window.call<bool>([target] { return target->autosizeSelected(); }).value_or(false);
}

bool ThreadedRunControls::saveToFolderSelected() const
{
    RunControls *target = &m_target;
    return m_window.call<bool>([target] { return target->saveToFolderSelected(); }).value_or(false);
}

bool ThreadedRunControls::saveBesideOriginalSelected() const
{
    RunControls *target = &m_target;
    return m_window.call<bool>([target] { return target->saveBesideOriginalSelected(); }).value_or(false);
}

QString ThreadedRunControls::outputFolderText() const
{
    RunControls *target = &m_target;
    return m_window.call<QString>([target] { return target->outputFolderText(); }).value_or(QString());
}

void ThreadedRunControls::setProgress(double percent, const QString &text)
{
    RunControls *target = &m_target;
    // text is copied into the lambda, so the caller's string may change or go away before the
    // window thread runs it.
    m_window.post([target, percent, text] { target->setProgress(percent, text); });
}

void ThreadedRunControls::setBusy(bool busy)
{
    RunControls *target = &m_target;
    m_window.post([target, busy] { target->setBusy(busy); });
}

void ThreadedRunControls::showMessage(const QString &text)
{
    RunControls *target = &m_target;
    // Unlike progress, messages and the run's end go through run, which the class comment
    // describes as waiting for the user.
    m_window.run([target, text] { target->showMessage(text); });
}

void ThreadedRunControls::runEnded(const RunSummary &summary)
{
    RunControls *target = &m_target;
    // summary is copied whole into the lambda, so the run may discard its own copy once this
    // returns.
    m_window.run([target, summary] { target->runEnded(summary); });
}

BilevelFormat ThreadedRunControls::bilevelPages() const
{
    RunControls *target = &m_target;
    return m_window.call<BilevelFormat>([target] { return target->bilevelPages(); }).value_or(BilevelFormat::Jpeg);
}

QString ThreadedRunControls::recognitionLanguage() const
{
    RunControls *target = &m_target;
    return m_window.call<QString>([target] { return target->recognitionLanguage(); }).value_or(QString());
}

int ThreadedRunControls::converterLimit() const
{
    RunControls *target = &m_target;
    return m_window.call<int>([target] { return target->converterLimit(); }).value_or(0);
}

void ThreadedRunControls::fileFinished(const FileOutcome &outcome)
{
    RunControls *target = &m_target;
    m_window.post([target, outcome] { target->fileFinished(outcome); });
}

ExistingDocuments ThreadedRunControls::askAboutExistingDocuments(const QStringList &paths)
{
    RunControls *target = &m_target;
    // A question that gets no answer counts as Cancel, so a run never goes ahead over existing
    // documents without an answer.
    return m_window.call<ExistingDocuments>([target, paths] { return target->askAboutExistingDocuments(paths); })
        .value_or(ExistingDocuments::Cancel);
}

} // namespace kestrune
