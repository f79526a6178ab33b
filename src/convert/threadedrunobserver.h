#pragma once

#include "convert/runobserver.h"

namespace kestrune {

class WindowThread;

// A run on another thread as the window's observer hears it: progress and outcomes are posted to
// the window's thread without waiting; messages, the closing box and the question about existing
// documents wait there for the user. Once the window thread is released, nothing more is shown
// and the question gets Cancel.
class ThreadedRunObserver : public RunObserver
{
public:
    ThreadedRunObserver(RunObserver &windowObserver, WindowThread &windowThread)
        : m_target(windowObserver), m_window(windowThread) {}

    void progressChanged(double percent, const QString &text) override;
    void busyChanged(bool busy) override;
    void showMessage(const QString &text) override;
    void refused(const QString &text) override;
    void fileFinished(const FileOutcome &outcome) override;
    void documentEnded(const DocumentEnd &end) override;
    ExistingDocuments askAboutExistingDocuments(const QStringList &paths) override;
    void runEnded(const RunSummary &summary) override;

private:
    RunObserver &m_target;
    WindowThread &m_window;
};

} // namespace kestrune
