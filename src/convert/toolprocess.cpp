#include "convert/toolprocess.h"

#include <QEventLoop>
#include <QTimer>

namespace kestrune {

namespace {

// Enough to hold any tool's message; a chatty tool must not grow memory without bound.
constexpr qsizetype StandardErrorLimit = 64 * 1024;
// Time a tool gets to stop by itself after being asked to, before it is killed.
constexpr std::chrono::milliseconds StopGrace{2000};

} // namespace

ToolProcess::ToolProcess()
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardInputFile(QProcess::nullDevice());
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Read as it comes so a full pipe can never stall the tool.
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] {
        const QByteArray chunk = m_process.readAllStandardError();
        m_standardError.append(chunk.left(StandardErrorLimit - m_standardError.size()));
    });
}

bool ToolProcess::start(const QString &program, const QStringList &arguments, const QString &folder)
{
    m_standardError.clear();
    m_process.setWorkingDirectory(folder);
    m_process.start(program, arguments, QIODevice::ReadOnly);
    return m_process.waitForStarted();
}

bool ToolProcess::waitInEventLoop(std::chrono::milliseconds limit)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(limit);
    loop.exec();
    return m_process.state() == QProcess::NotRunning;
}

ToolProcess::Outcome ToolProcess::waitForEnd(std::chrono::milliseconds limit)
{
    if (!waitInEventLoop(limit)) {
        m_process.terminate();
        if (!waitInEventLoop(StopGrace)) {
            m_process.kill();
            m_process.waitForFinished();
        }
        return Outcome::TimedOut;
    }
    m_standardError.append(m_process.readAllStandardError().left(StandardErrorLimit - m_standardError.size()));
    return m_process.exitStatus() == QProcess::CrashExit ? Outcome::Crashed : Outcome::Finished;
}

} // namespace kestrune
