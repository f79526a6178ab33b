#pragma once

#include "convert/pagerequest.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>

namespace kestrune {

// The image converter as a process that lives for the run and converts one page at a time, so a
// page costs no process start. Pages may be sent before the one in hand is answered: the converter
// reads them in order, so it never waits for the program between pages. Limited as every tool is
// (limitTool). The page in hand that overruns its time limit, or during which the process dies, is
// answered as failed; the pages sent after it go to a fresh process. Answers come from the event
// loop, never while waiting.
class ConverterProcess
{
public:
    using AnswerHandler = std::function<void(const PageAnswer &)>;

    // program: the converter; folder: its working folder; pageLimit: the time one page may take.
    ConverterProcess(QString program, QString folder, std::chrono::milliseconds pageLimit);
    // Kills the process: nothing outlives its owner.
    ~ConverterProcess();
    ConverterProcess(const ConverterProcess &) = delete;
    ConverterProcess &operator=(const ConverterProcess &) = delete;

    // Starts the process when it is not running. False, with the reason in errorString(), when it
    // cannot be started.
    bool start();
    // Starts the process and lets the event loop run until it has said it is ready; false with the
    // reason in errorString() when it cannot start or ends first.
    bool startAndWaitUntilReady(std::chrono::milliseconds limit);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // How many pages were sent and are not answered yet.
    std::size_t pagesHeld() const { return m_held.size(); }
    // Sends a page to the running process, after those it holds; answered is called once, from the
    // event loop.
    void convert(const PageRequest &request, AnswerHandler answered);
    // Kills the process now; the pages it held are not answered.
    void stop();

    qint64 processId() const { return m_process.processId(); }
    QString errorString() const { return m_error; }

private:
    struct HeldPage
    {
        PageRequest request;
        AnswerHandler answered;
    };

    void readAnswers();
    void ended();
    void overran();
    AnswerHandler takePageInHand();
    void finishPage(const PageAnswer &answer);
    void failPageInHand(const QString &reason);
    void keepStandardError();

    QString m_program;
    QString m_folder;
    std::chrono::milliseconds m_pageLimit;
    QProcess m_process;
    QTimer m_limitTimer;
    std::deque<HeldPage> m_held;
    QStringList m_warnings; // about the page in hand, for its answer
    QString m_killReason; // why the process was killed, for the page it held
    bool m_ready = false;
    QString m_error;
    QByteArray m_standardError;
};

} // namespace kestrune
