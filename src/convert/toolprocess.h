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

// How long one tool run may take before it is stopped and counted as failed.
constexpr std::chrono::milliseconds ToolTimeLimit{120000};
// How often a start that found the program busy ("Text file busy") is tried, 20 ms apart.
constexpr int BusyStartAttempts = 25;

// Makes every program process starts limited to ToolAddressSpaceLimit, and ended when this
// program ends however it ends, so no tool is ever left running on its own.
void limitTool(QProcess &process);

// One run of an outside program: started directly with an argument list (never through a
// shell), without a window, in a given folder, with its address space limited to
// ToolAddressSpaceLimit; its end is reported from the event loop, never waited for; stopped when
// it overruns its time limit. Keeps what the program said on stderr for diagnosis.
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

    // Starts the program and returns at once; ended is called from the event loop when it has
    // ended, or has been stopped (asked to stop, then killed) after overrunning limit. Returns
    // false, without calling ended, when the program could not be started (see errorString()).
    bool start(const QString &program, const QStringList &arguments, const QString &folder,
               std::chrono::milliseconds limit, EndedHandler ended);

    int exitCode() const { return m_process.exitCode(); }
    QString errorString() const { return m_process.errorString(); }
    const QByteArray &standardError() const { return m_standardError; }

private:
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
