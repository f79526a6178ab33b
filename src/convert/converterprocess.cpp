#include "convert/converterprocess.h"

#include "convert/toollimits.h"
#include "core/nativepath.h"
#include "nconvert/protocol.h"

#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QThread>

#include <cerrno>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>

namespace kestrune {

Q_LOGGING_CATEGORY(lcConverter, "kestrune.tools.converter", QtWarningMsg)

namespace {

// Enough to hold any message of the converter's; a chatty one must not grow memory without bound.
constexpr qsizetype StandardErrorLimit = 64 * 1024;

QByteArray requestBytes(const PageRequest &request)
{
    protocol::Request line;
    line.input = pathBytes(request.input).toStdString();
    line.outputStem = pathBytes(request.outputStem).toStdString();
    line.page = std::uint32_t(request.page);
    line.hintPage = std::uint32_t(request.hintPage);
    line.hintOffset = request.hintOffset;
    line.bilevel = request.bilevel;
    line.language = request.language.toStdString();
    return QByteArray::fromStdString(protocol::requestBytes(line));
}

} // namespace

ConverterProcess::ConverterProcess(QString program, QString folder, std::chrono::milliseconds pageLimit)
    : m_program(std::move(program)), m_folder(std::move(folder)), m_pageLimit(pageLimit)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setWorkingDirectory(m_folder);
    limitTool(m_process);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] { readAnswers(); });
    // Read as it comes so a full pipe can never stall the converter.
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process, [this] { keepStandardError(); });
    QObject::connect(&m_process, &QProcess::finished, &m_process, [this] { ended(); });
    m_limitTimer.setSingleShot(true);
    QObject::connect(&m_limitTimer, &QTimer::timeout, &m_process, [this] { overran(); });
}

ConverterProcess::~ConverterProcess()
{
    QObject::disconnect(&m_process, nullptr, nullptr, nullptr);
    stop();
}

bool ConverterProcess::start()
{
    if (isRunning())
        return true;
    m_ready = false;
    m_standardError.clear();
    // The converter just written can still be open for writing in a child that another thread of
    // the program forked and that has not reached its exec yet ("Text file busy"); that passes in
    // moments.
    for (int attempt = 1;; ++attempt) {
        m_process.start(m_program, {QStringLiteral("-serve")});
        if (m_process.waitForStarted())
            return true;
        m_error = m_process.errorString();
        if (attempt == BusyStartAttempts || !m_error.contains(qt_error_string(ETXTBSY)))
            return false;
        QThread::msleep(20);
    }
}

bool ConverterProcess::startAndWaitUntilReady(std::chrono::milliseconds limit)
{
    if (!start())
        return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
    QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
    timer.start(limit);
    while (!m_ready && isRunning() && timer.isActive())
        loop.exec();
    if (m_ready)
        return true;
    m_error = isRunning() ? QStringLiteral("it did not answer") : QString::fromLocal8Bit(m_standardError).trimmed();
    if (m_error.isEmpty())
        m_error = QStringLiteral("it ended with exit code %1").arg(m_process.exitCode());
    stop();
    return false;
}

void ConverterProcess::convert(const PageRequest &request, AnswerHandler answered)
{
    m_held.push_back({request, std::move(answered)});
    m_process.write(requestBytes(request));
    // The time limit is the page's own: it starts when the converter takes the page up.
    if (m_held.size() == 1)
        m_limitTimer.start(m_pageLimit);
}

void ConverterProcess::stop()
{
    m_limitTimer.stop();
    m_held.clear();
    m_warnings.clear();
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

void ConverterProcess::readAnswers()
{
    while (m_process.canReadLine()) {
        const QByteArray line = m_process.readLine().trimmed();
        const protocol::Answer said = protocol::parseAnswer(std::string_view(line.constData(), std::size_t(line.size())));
        if (!m_ready) {
            m_ready = said.kind == protocol::Answer::Kind::Ready;
            continue;
        }
        const QString reason = QString::fromLocal8Bit(said.reason);
        // A warning belongs to the page in hand and comes before its answer.
        if (said.kind == protocol::Answer::Kind::Warning) {
            m_warnings << reason;
            continue;
        }
        PageAnswer answer;
        answer.warnings = std::exchange(m_warnings, {});
        if (said.kind == protocol::Answer::Kind::Converted) {
            answer.converted = true;
            answer.png = said.png;
            answer.directoryOffset = said.directoryOffset;
            answer.textRecognised = said.text == protocol::PageText::Recognised;
            answer.littleText = answer.textRecognised && said.littleText;
            if (said.text == protocol::PageText::NotRecognised)
                answer.textFailure = reason;
        } else {
            answer.reason = reason;
        }
        finishPage(answer);
    }
}

ConverterProcess::AnswerHandler ConverterProcess::takePageInHand()
{
    m_limitTimer.stop();
    if (m_held.empty())
        return nullptr;
    AnswerHandler handler = std::move(m_held.front().answered);
    m_held.pop_front();
    return handler;
}

void ConverterProcess::finishPage(const PageAnswer &answer)
{
    // Taken out first: the handler may send the next page at once.
    const AnswerHandler handler = takePageInHand();
    if (!m_held.empty())
        m_limitTimer.start(m_pageLimit);
    if (handler)
        handler(answer);
}

void ConverterProcess::failPageInHand(const QString &reason)
{
    m_warnings.clear();
    const AnswerHandler handler = takePageInHand();
    std::deque<HeldPage> waiting = std::exchange(m_held, {});
    // Answered first, so answers keep the order the pages were sent in.
    PageAnswer answer;
    answer.reason = reason;
    if (handler)
        handler(answer);
    // The pages sent after it were never taken up: a fresh process gets them, in their order.
    std::move(m_held.begin(), m_held.end(), std::back_inserter(waiting));
    m_held.clear();
    if (waiting.empty())
        return;
    if (!start()) {
        PageAnswer failed;
        failed.reason = m_error;
        for (HeldPage &page : waiting)
            page.answered(failed);
        return;
    }
    for (HeldPage &page : waiting)
        convert(page.request, std::move(page.answered));
}

void ConverterProcess::keepStandardError()
{
    const QByteArray chunk = m_process.readAllStandardError();
    m_standardError.append(chunk.left(StandardErrorLimit - m_standardError.size()));
}

void ConverterProcess::ended()
{
    keepStandardError();
    // Answers written just before the end still count.
    readAnswers();
    QString reason = std::exchange(m_killReason, {});
    if (m_held.empty())
        return;
    if (reason.isEmpty()) {
        reason = m_process.exitStatus() == QProcess::CrashExit
            ? QStringLiteral("the converter stopped while converting the page")
            : QStringLiteral("the converter ended with exit code %1 while converting the page").arg(m_process.exitCode());
    }
    qCInfo(lcConverter) << reason << m_standardError;
    failPageInHand(reason);
}

void ConverterProcess::overran()
{
    // The end of the process answers the page with this reason.
    m_killReason = QStringLiteral("the page took longer than %1 seconds").arg(m_pageLimit.count() / 1000);
    m_process.kill();
    m_process.waitForFinished();
}

} // namespace kestrune
