#include "cli/interruption.h"

namespace kestrune {

namespace {

volatile std::sig_atomic_t signalReceived = 0;

// Only what a signal handler may do: note the signal, and let the next one take its default course.
extern "C" void noteSignal(int signalNumber)
{
    signalReceived = signalNumber;
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
}

// How often the flag is looked at: soon enough for a person at the keyboard.
constexpr int WatchIntervalMs = 100;

} // namespace

Interruption::Interruption(std::function<void()> onInterrupt) : m_onInterrupt(std::move(onInterrupt))
{
    signalReceived = 0;
    struct sigaction noting = {};
    noting.sa_handler = noteSignal;
    sigemptyset(&noting.sa_mask);
    for (std::size_t i = 0; i < std::size(Handled); ++i) {
        if (sigaction(Handled[i], nullptr, &m_previous[i]) != 0 || m_previous[i].sa_handler == SIG_IGN)
            continue;
        m_installed[i] = sigaction(Handled[i], &noting, nullptr) == 0;
    }
    m_watch.setInterval(WatchIntervalMs);
    QObject::connect(&m_watch, &QTimer::timeout, [this] {
        if (!signalReceived)
            return;
        m_watch.stop();
        m_signal = signalReceived;
        m_onInterrupt();
    });
    m_watch.start();
}

Interruption::~Interruption()
{
    for (std::size_t i = 0; i < std::size(Handled); ++i) {
        if (m_installed[i])
            sigaction(Handled[i], &m_previous[i], nullptr);
    }
}

} // namespace kestrune
