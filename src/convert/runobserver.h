#pragma once

#include "convert/conversionrequest.h"
#include "convert/runsummary.h"

#include <QString>
#include <QStringList>

namespace kestrune {

// Told by a run what happens as it happens, on the run's own thread; the window and the command
// line each show it their way. The run waits for each call to return.
class RunObserver
{
public:
    virtual ~RunObserver() = default;

    // How far the run has come (0 to 100) and the text beside the bar.
    virtual void progressChanged(double percent, const QString &text) = 0;
    // The run works (true) or has finished working (false).
    virtual void busyChanged(bool busy) { Q_UNUSED(busy); }
    // A message with an OK button and the application title.
    virtual void showMessage(const QString &text) = 0;
    // The run will not start, and why: its only message, shown as showMessage does.
    virtual void refused(const QString &text) { showMessage(text); }
    virtual void fileFinished(const FileOutcome &outcome) { Q_UNUSED(outcome); }
    // A document's save has ended, written, kept from being written or failed; not called when
    // the run stopped first.
    virtual void documentEnded(const DocumentEnd &end) { Q_UNUSED(end); }
    // Asked once before the run, unless the request says what to do, when some of its documents
    // would be saved over these existing files; without anyone to ask they are replaced, as a
    // save over them would.
    virtual ExistingDocuments askAboutExistingDocuments(const QStringList &paths)
    {
        Q_UNUSED(paths);
        return ExistingDocuments::Replace;
    }
    // The run has ended (not when it was refused before its start): what it achieved, for the
    // closing message. A stopped run ends too, with its summary saying so.
    virtual void runEnded(const RunSummary &summary) { Q_UNUSED(summary); }
};

} // namespace kestrune
