#include "convert/toolprocess.h"

#include <QThread>

#include <cerrno>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>

#include <csignal>
#endif

namespace kestrune {

namespace {

// Enough to hold any tool's message; a chatty tool must not grow memory without bound.
constexpr qsizetype StandardErrorLimit = 64 * 1024;
// Time a tool gets to stop by itself after being asked to, before it is killed.
constexpr std::chrono::milliseconds StopGrace{2000};

} // namespace

void limitTool(QProcess &process)
{
#ifdef Q_OS_UNIX
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec, so only the tool is limited, never the program.
    process.setChildProcessModifier([parent] {
        const rlimit limit{rlim_t(ToolAddressSpaceLimit), rlim_t(ToolAddressSpaceLimit)};
        setrlimit(RLIMIT_AS, &limit);
#ifdef Q_OS_LINUX
        // Killed with the thread that started it; a parent that died before this line is
        // noticed by its absence.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
#endif
    });
#else
    Q_UNUSED(process);
#endif
}

ToolProcess::ToolProcess()
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardOutputFile(QProcess::nullDevice());
    limitTool(m_process);
    // Read as it comes so a full pipe can never stall the tool.
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] { keepStandardError(); });
    QObject::connect(&m_process, &QProcess::finished, &m_process, [this] { ended(); });
    m_limitTimer.setSingleShot(true);
    QObject::connect(&m_limitTimer, &QTimer::timeout, &m_process, [this] { overran(); });
}

ToolProcess::~ToolProcess()
{
    QObject::disconnect(&m_process, nullptr, nullptr, nullptr);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void ToolProcess::keepStandardError()
{
    const QByteArray chunk = m_process.readAllStandardError();
    m_standardError.append(chunk.left(StandardErrorLimit - m_standardError.size()));
}

bool ToolProcess::start(const QString &program, const QStringList &arguments, const QString &folder,
                        std::chrono::milliseconds limit, EndedHandler ended)
{
    m_standardError.clear();
    m_timedOut = false;
    m_process.setWorkingDirectory(folder);
    // A tool just written can still be open for writing in a child that another thread of the
    // program forked and that has not reached its exec yet ("Text file busy"); that passes in
    // moments.
    for (int attempt = 1;; ++attempt) {
        m_process.start(program, arguments, QIODevice::ReadOnly);
        if (m_process.waitForStarted())
            break;
        if (attempt == BusyStartAttempts || !m_process.errorString().contains(qt_error_string(ETXTBSY)))
            return false;
        QThread::msleep(20);
    }
    m_ended = std::move(ended);
    m_limitTimer.start(limit);
    return true;
}

void ToolProcess::overran()
{
    m_timedOut = true;
    m_process.terminate();
    QTimer::singleShot(StopGrace, &m_process, [this] {
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill();
    });
}

void ToolProcess::ended()
{
    m_limitTimer.stop();
    keepStandardError();
    if (!m_ended)
        return;
    // Taken out first: the handler may start this process again with a new handler.
    const EndedHandler handler = std::exchange(m_ended, nullptr);
    if (m_timedOut)
        handler(Outcome::TimedOut);
    else
        handler(m_process.exitStatus() == QProcess::CrashExit ? Outcome::Crashed : Outcome::Finished);
}

} // namespace kestrune
