#include "convert/backgroundrun.h"

#include "convert/threadedrunobserver.h"

#include <QThread>

namespace kestrune {

BackgroundRun::BackgroundRun(Platform &platform, RunObserver &observer, WordSessionFactory wordFactory,
                             QObject *parent)
    : QObject(parent), m_window(this), m_platform(platform, m_window),
      m_observer(std::make_unique<ThreadedRunObserver>(observer, m_window)),
      m_run(m_platform, *m_observer, std::move(wordFactory))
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

void BackgroundRun::start(const ConversionRequest &request)
{
    if (m_thread || m_window.isReleased())
        return;
    // One stop source per run: the window's Stop and its closing both request it.
    m_stop = std::stop_source();
    m_thread = QThread::create([this, request, stop = m_stop.get_token()] { m_run.run(request, stop); });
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
