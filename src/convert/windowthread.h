#pragma once

#include <QObject>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kestrune {

// Lets code on a worker thread call into the window's thread: each call is queued to the
// receiver's thread and waited for, so the window's objects are only ever touched there. Once
// released (the window is closing), every waiting and later call returns at once without a
// result, so the window never waits for a worker that waits for the window.
class WindowThread
{
public:
    explicit WindowThread(QObject *receiver) : m_receiver(receiver) {}
    WindowThread(const WindowThread &) = delete;
    WindowThread &operator=(const WindowThread &) = delete;

    // Runs f on the receiver's thread and waits for it; false when released first. What f throws
    // is thrown here. f must own what it uses: the caller may be gone by the time it runs.
    bool run(std::function<void()> f);
    // The same for a call with a result; std::nullopt when released first.
    template<typename Result>
    std::optional<Result> call(std::function<Result()> f)
    {
        auto result = std::make_shared<std::optional<Result>>();
        if (!run([result, f = std::move(f)] { *result = f(); }))
            return std::nullopt;
        return std::move(*result);
    }
    // Queues f on the receiver's thread without waiting; dropped when released.
    void post(std::function<void()> f);

    // From now on no call waits and none is run.
    void release();
    bool isReleased() const;

private:
    struct Answer
    {
        bool done = false;
        std::exception_ptr failure;
    };

    bool onReceiverThread() const { return QThread::currentThread() == m_receiver->thread(); }

    QObject *m_receiver;
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_released = false;
};

} // namespace kestrune
