#include "app/interruption.h"

#include <csignal>

namespace kestrune {

namespace {

volatile std::sig_atomic_t signalReceived = 0;

constexpr int SignalsHandled[] = {SIGINT, SIGTERM};

// Only what a signal handler may do: set a flag, and let the next signal take its default course.
extern "C" void noteSignal(int signalNumber)
{
    signalReceived = 1;
    std::signal(signalNumber, SIG_DFL);
}

// How often the flag is looked at: soon enough for a person at the keyboard.
constexpr int WatchIntervalMs = 100;

} // namespace

Interruption::Interruption(std::function<void()> onInterrupt) : m_onInterrupt(std::move(onInterrupt))
{
    signalReceived = 0;
    for (int signalNumber : SignalsHandled)
        std::signal(signalNumber, noteSignal);
    m_watch.setInterval(WatchIntervalMs);
    QObject::connect(&m_watch, &QTimer::timeout, [this] {
        if (!signalReceived)
            return;
        m_watch.stop();
        m_happened = true;
        m_onInterrupt();
    });
    m_watch.start();
}

Interruption::~Interruption()
{
    for (int signalNumber : SignalsHandled)
        std::signal(signalNumber, SIG_DFL);
}

} // namespace kestrune
