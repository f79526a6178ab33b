#pragma once

#include "convert/conversionrun.h"

namespace kestrune {

class WindowThread;

// The window's controls as a run on another thread sees them: every read is made on the window's
// thread when the run needs it, so a change during a run takes effect from the next read; progress
// is posted without waiting; boxes and questions wait for the user's answer. Once the window
// thread is released, reads find an empty list and questions get Cancel.
class ThreadedRunControls : public RunControls
{
public:
    ThreadedRunControls(RunControls &windowControls, WindowThread &windowThread)
        : m_target(windowControls), m_window(windowThread) {}

    int itemCount() const override;
    QString itemText(int i) const override;
    bool combineSelected() const override;
    bool autosizeSelected() const override;
    bool saveToFolderSelected() const override;
    bool saveBesideOriginalSelected() const override;
    QString outputFolderText() const override;
    void setProgress(double percent, const QString &text) override;
    void setBusy(bool busy) override;
    void showMessage(const QString &text) override;
    void runEnded(const RunSummary &summary) override;
    BilevelFormat bilevelPages() const override;
    QString recognitionLanguage() const override;
    int converterLimit() const override;
    void fileFinished(const FileOutcome &outcome) override;
    ExistingDocuments askAboutExistingDocuments(const QStringList &paths) override;

private:
    RunControls &m_target;
    WindowThread &m_window;
};

} // namespace kestrune
