#pragma once

#include <QTimer>

#include <functional>

namespace kestrune {

// Turns Ctrl+C (SIGINT) and a request to terminate (SIGTERM) into a call of onInterrupt, made
// from the event loop (which the conversion keeps running while it waits for its tools), so a
// run without a window can stop cleanly: before its next page, with its working folder removed
// and nothing half-made saved. A second signal ends the program at once, as it would without this.
class Interruption
{
public:
    explicit Interruption(std::function<void()> onInterrupt);
    ~Interruption();
    Interruption(const Interruption &) = delete;
    Interruption &operator=(const Interruption &) = delete;

    bool happened() const { return m_happened; }

private:
    std::function<void()> m_onInterrupt;
    QTimer m_watch;
    bool m_happened = false;
};

} // namespace kestrune
