#pragma once

#include "convert/pagerequest.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace kestrune {

// The image converter as a process that lives for the run and converts one page at a time, so a
// page costs no process start. Limited as every tool is (limitTool). A page that overruns its time
// limit, or during which the process dies, is answered as failed; the process is then gone and
// the next page starts a fresh one. Answers come from the event loop, never while waiting.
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
    bool isBusy() const { return bool(m_answered); }
    // Sends a page to the running process; answered is called once, from the event loop.
    void convert(const PageRequest &request, AnswerHandler answered);
    // Kills the process now; a page it held is not answered.
    void stop();

    qint64 processId() const { return m_process.processId(); }
    QString errorString() const { return m_error; }

private:
    void readAnswers();
    void ended();
    void overran();
    void finishPage(const PageAnswer &answer);
    void keepStandardError();

    QString m_program;
    QString m_folder;
    std::chrono::milliseconds m_pageLimit;
    QProcess m_process;
    QTimer m_limitTimer;
    AnswerHandler m_answered;
    bool m_ready = false;
    QString m_error;
    QByteArray m_standardError;
};

} // namespace kestrune
