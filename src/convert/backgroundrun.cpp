#include "convert/backgroundrun.h"

#include "convert/threadedruncontrols.h"

#include <QThread>

namespace kestrune {

BackgroundRun::BackgroundRun(Platform &platform, RunControls &controls, WordSessionFactory wordFactory,
                             QObject *parent)
    : QObject(parent), m_window(this), m_platform(platform, m_window),
      m_controls(std::make_unique<ThreadedRunControls>(controls, m_window)),
      m_run(m_platform, *m_controls, std::move(wordFactory))
{
}

BackgroundRun::~BackgroundRun()
{
    abandon();
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void BackgroundRun::start()
{
    if (m_thread || m_window.isReleased())
        return;
    m_stop = std::stop_source();
    m_thread = QThread::create([this, stop = m_stop.get_token()] { m_run.run(stop); });
    m_thread->setObjectName(QStringLiteral("conversion run"));
    connect(m_thread, &QThread::finished, this, &BackgroundRun::threadEnded);
    m_thread->start();
}

void BackgroundRun::requestStop()
{
    m_stop.request_stop();
}

void BackgroundRun::abandon()
{
    m_window.release();
    m_stop.request_stop();
}

void BackgroundRun::threadEnded()
{
    // Reached through the event loop after the thread's last act, so it is done with the run.
    m_thread->wait();
    delete std::exchange(m_thread, nullptr);
    emit ended();
}

} // namespace kestrune
