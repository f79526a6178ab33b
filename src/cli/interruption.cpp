#include "cli/interruption.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace kestrune {

namespace {

volatile std::sig_atomic_t signalReceived = 0;
volatile std::sig_atomic_t wakeDescriptor = -1;

// What the watching thread reads: a signal came, or the object is going.
constexpr char SignalByte = 's';
constexpr char EndByte = 'e';

// Only what a signal handler may do: note the signal, wake the watching thread, and let the next
// one take its default course.
extern "C" void noteSignal(int signalNumber)
{
    const int savedErrno = errno;
    signalReceived = signalNumber;
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    if (wakeDescriptor >= 0) {
        const char byte = SignalByte;
        [[maybe_unused]] const ssize_t written = ::write(wakeDescriptor, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

Interruption::Interruption(std::function<void()> onInterrupt) : m_onInterrupt(std::move(onInterrupt))
{
    signalReceived = 0;
    // Without the pipe no signal is caught: each keeps its course, which ends the program.
    if (::pipe(m_wake) != 0)
        return;
    for (const int end : m_wake)
        ::fcntl(end, F_SETFD, FD_CLOEXEC); // the converters started meanwhile must not hold it
    wakeDescriptor = m_wake[1];
    m_watcher = std::thread([this] { watch(); });
    struct sigaction noting = {};
    noting.sa_handler = noteSignal;
    sigemptyset(&noting.sa_mask);
    for (std::size_t i = 0; i < std::size(Handled); ++i) {
        if (sigaction(Handled[i], nullptr, &m_previous[i]) != 0 || m_previous[i].sa_handler == SIG_IGN)
            continue;
        m_installed[i] = sigaction(Handled[i], &noting, nullptr) == 0;
    }
}

Interruption::~Interruption()
{
    for (std::size_t i = 0; i < std::size(Handled); ++i) {
        if (m_installed[i])
            sigaction(Handled[i], &m_previous[i], nullptr);
    }
    if (!m_watcher.joinable())
        return;
    const char byte = EndByte;
    while (::write(m_wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    m_watcher.join();
    wakeDescriptor = -1;
    for (const int end : m_wake)
        ::close(end);
}

void Interruption::watch()
{
    for (;;) {
        char byte = 0;
        const ssize_t read = ::read(m_wake[0], &byte, 1);
        if (read < 0 && errno == EINTR)
            continue;
        if (read != 1 || byte != SignalByte)
            return;
        m_signal = signalReceived;
        m_onInterrupt();
        return;
    }
}

} // namespace kestrune
