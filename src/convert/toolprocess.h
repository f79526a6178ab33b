#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kestrune {

// The address space each outside tool may use: far more than any page it converts needs, and
// little enough that a tool misled by a damaged file fails on its own instead of taking the
// machine down.
constexpr qint64 ToolAddressSpaceLimit = qint64(2) * 1024 * 1024 * 1024;

// One run of an outside program: started directly with an argument list (never through a
// shell), without a window, in a given folder, with its address space limited to
// ToolAddressSpaceLimit; waited for without blocking the window; stopped when it overruns its time
// limit. Keeps what the program said on stderr for diagnosis.
class ToolProcess
{
public:
    enum class Outcome { Finished, Crashed, TimedOut };
    using EndedHandler = std::function<void(Outcome)>;

    ToolProcess();
    // A program still running is killed: nothing outlives its owner.
    ~ToolProcess();
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;

    // Returns false when the program could not be started (see errorString()).
    bool start(const QString &program, const QStringList &arguments, const QString &folder);
    // Runs the window's event loop until the program ends or the limit passes; on time-out the
    // program is asked to stop, then killed.
    Outcome waitForEnd(std::chrono::milliseconds limit);

    // Starts the program and returns at once; ended is called from the event loop when it has
    // ended, or has been stopped after overrunning limit. Returns false, without calling ended,
    // when the program could not be started.
    bool startWatched(const QString &program, const QStringList &arguments, const QString &folder,
                      std::chrono::milliseconds limit, EndedHandler ended);

    int exitCode() const { return m_process.exitCode(); }
    QString errorString() const { return m_process.errorString(); }
    const QByteArray &standardError() const { return m_standardError; }

private:
    bool waitInEventLoop(std::chrono::milliseconds limit);
    void keepStandardError();
    void overran();
    void ended();

    QProcess m_process;
    QByteArray m_standardError;
    QTimer m_limitTimer;
    EndedHandler m_ended;
    bool m_timedOut = false;
};

} // namespace kestrune
