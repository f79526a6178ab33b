#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace kestrune {

// One run of an outside program: started directly with an argument list (never through a
// shell), without a window, in a given folder; waited for without blocking the window; stopped
// when it overruns its time limit. Keeps what the program said on stderr for diagnosis.
class ToolProcess
{
public:
    enum class Outcome { Finished, Crashed, TimedOut };

    ToolProcess();

    // Returns false when the program could not be started (see errorString()).
    bool start(const QString &program, const QStringList &arguments, const QString &folder);
    // Runs the window's event loop until the program ends or the limit passes; on time-out the
    // program is asked to stop, then killed.
    Outcome waitForEnd(std::chrono::milliseconds limit);

    int exitCode() const { return m_process.exitCode(); }
    QString errorString() const { return m_process.errorString(); }
    const QByteArray &standardError() const { return m_standardError; }

private:
    bool waitInEventLoop(std::chrono::milliseconds limit);

    QProcess m_process;
    QByteArray m_standardError;
};

} // namespace kestrune
