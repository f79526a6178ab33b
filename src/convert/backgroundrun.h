#pragma once

#include "convert/conversionrun.h"
#include "convert/windowthread.h"
#include "convert/windowthreadplatform.h"

#include <QObject>

#include <memory>
#include <stop_token>

class QThread;

namespace kestrune {

// The conversion run on a thread of its own, so the window answers at every moment of a run,
// the save of a large document included, and a dialog opened meanwhile does not hold the run.
// The run tells the window's observer what happens and shows its boxes through calls made on the
// window's thread, and waits for the answers to its boxes and questions, as it did when it ran
// there. What it reads during the run comes from the request's choices, never from the window.
class BackgroundRun : public QObject
{
    Q_OBJECT

public:
    // platform and observer are the window's, used on the window's thread only.
    BackgroundRun(Platform &platform, RunObserver &observer, WordSessionFactory wordFactory,
                  QObject *parent = nullptr);
    // Abandons a run still going and waits for its thread to end.
    ~BackgroundRun() override;

    // Starts a run of the request; does nothing while one is going.
    void start(const ConversionRequest &request);
    bool isRunning() const { return m_thread != nullptr; }
    // Asks the run to stop before its next page; a save in progress is abandoned.
    void requestStop();
    // The window is closing: the run stops, and nothing more is asked of the window.
    void abandon();

signals:
    // The run has ended and its thread is gone.
    void ended();

private:
    void threadEnded();

    WindowThread m_window;
    WindowThreadPlatform m_platform;
    std::unique_ptr<RunObserver> m_observer;
    ConversionRun m_run;
    QThread *m_thread = nullptr;
    std::stop_source m_stop;
};

} // namespace kestrune
