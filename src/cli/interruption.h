#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

namespace kestrune {

// Turns Ctrl+C (SIGINT), a request to terminate (SIGTERM) and the closing of the terminal
// (SIGHUP) into a call of onInterrupt, made on a thread of its own at once, whatever the program
// is doing (the save of a document included), so a run without a window can stop cleanly: before
// its next page, with its working folder removed and nothing half-made saved. onInterrupt must
// therefore be safe to call from another thread (requesting a stop is). A second signal ends the
// program at once, as it would without this.
// A signal the program was started with ignored stays ignored: a shell starts its background jobs
// so, and a Ctrl+C meant for the job in the foreground must not stop them. The dispositions found
// are restored when the object goes.
class Interruption
{
public:
    explicit Interruption(std::function<void()> onInterrupt);
    ~Interruption();
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    bool happened() const { return m_signal != 0; }
    // The signal that stopped the run; 0 while none came.
    int signalNumber() const { return m_signal; }

private:
    static constexpr int Handled[] = {SIGINT, SIGTERM, SIGHUP};

    void watch();

    std::function<void()> m_onInterrupt;
    // The signal handler writes into it; the watching thread reads it.
    int m_wake[2] = {-1, -1};
    std::thread m_watcher;
    struct sigaction m_previous[std::size(Handled)] = {};
    bool m_installed[std::size(Handled)] = {};
    std::atomic<int> m_signal = 0;
};

} // namespace kestrune
