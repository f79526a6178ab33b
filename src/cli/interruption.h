#pragma once

#include <QTimer>

#include <csignal>
#include <functional>

namespace kestrune {

// Turns Ctrl+C (SIGINT), a request to terminate (SIGTERM) and the closing of the terminal
// (SIGHUP) into a call of onInterrupt, made
// from the event loop (which the conversion keeps running while it waits for its tools), so a
// run without a window can stop cleanly: before its next page, with its working folder removed
// and nothing half-made saved. A second signal ends the program at once, as it would without this.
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

    std::function<void()> m_onInterrupt;
    QTimer m_watch;
    struct sigaction m_previous[std::size(Handled)] = {};
    bool m_installed[std::size(Handled)] = {};
    int m_signal = 0;
};

} // namespace kestrune
