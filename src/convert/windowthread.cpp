/*
 * Carries calls from worker threads to the receiver's thread. run queues a call and blocks on a
 * condition variable until the call has run or release wakes every waiter; post queues without
 * waiting. One mutex guards both the released flag and each call's answer.
 */
#include "convert/windowthread.h"

namespace kestrune {

bool WindowThread::run(std::function<void()> f)
{
    // On the receiver's own thread the call runs in place, since queuing it and waiting would
    // block the very thread that must run it.
    if (onReceiverThread()) {
        if (isReleased())
            return false;
        f();
        return true;
    }
    // Shared so the queued call can still write its answer after a released caller has returned.
    auto answer = std::make_shared<Answer>();
    {
        const std::lock_guard lock(m_mutex);
        if (m_released)
            return false;
    }
    // The receiver owns this object, so a queued call never outlives it: Qt drops the calls
    // still queued for a receiver that is destroyed.
    QMetaObject::invokeMethod(
        m_receiver,
        [this, answer, f = std::move(f)] {
            if (isReleased())
                return;
            std::exception_ptr failure;
            try {
                f();
            } catch (...) {
                failure = std::current_exception();
            }
            {
                const std::lock_guard lock(m_mutex);
                answer->done = true;
                answer->failure = failure;
            }
            m_answered.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_mutex);
    m_answered.wait(lock, [&] { return answer->done || m_released; });
    if (!answer->done)
        return false;
    if (answer->failure)
        std::rethrow_exception(answer->failure);
    return true;
}

void WindowThread::post(std::function<void()> f)
{
    if (isReleased())
        return;
    QMetaObject::invokeMethod(
        m_receiver,
        [this, f = std::move(f)] {
            if (!isReleased())
                f();
        },
        Qt::QueuedConnection);
}

void WindowThread::release()
{
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_answered.notify_all();
}

bool WindowThread::isReleased() const
{
    const std::lock_guard lock(m_mutex);
    return m_released;
}

} // namespace kestrune
