/*
 * Forwards every Platform call from a worker thread to the window thread, where the window's own
 * platform runs it. m_window.call gives a result that may be absent, and each method then falls
 * back to an empty value.
 */
#include "platform/windowthreadplatform.h"

#include "platform/windowthread.h"

namespace kestrune {

MessageAnswer WindowThreadPlatform::messageBox(const MessageBoxRequest &request)
{
    // The target is captured as a plain pointer and the request by value, so the lambda holds its
    // own copies of the arguments.
    Platform *target = &m_target;
    // With no answer from the window thread, the box gets the answer that starts nothing: No for
    // YesNo, Cancel for Replace/Keep Both/Cancel, and OK otherwise.
    return m_window.call<MessageAnswer>([target, request] { return target->messageBox(request); })
        .value_or(unansweredAnswer(request.buttons));
}

QString WindowThreadPlatform::inputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    Platform *target = &m_target;
    return m_window.call<QString>([=] { return target->inputBox(prompt, title, defaultText); }).value_or(QString());
}

QStringList WindowThreadPlatform::openFiles(const OpenFileRequest &request)
{
    Platform *target = &m_target;
    return m_window.call<QStringList>([=] { return target->openFiles(request); }).value_or(QStringList());
}

QString WindowThreadPlatform::browseForFolder(const QString &title, const QString &startFolder)
{
    Platform *target = &m_target;
    return m_window.call<QString>([=] { return target->browseForFolder(title, startFolder); }).value_or(QString());
}

bool WindowThreadPlatform::openWithDesktop(const QString &place)
{
    Platform *target = &m_target;
    return m_window.call<bool>([=] { return target->openWithDesktop(place); }).value_or(false);
}

QPoint WindowThreadPlatform::cursorPosition()
{
    Platform *target = &m_target;
    return m_window.call<QPoint>([=] { return target->cursorPosition(); }).value_or(QPoint());
}

double WindowThreadPlatform::random()
{
    Platform *target = &m_target;
    // A missing number falls back to 0.0, which still keeps the 0 <= r < 1 promise.
    return m_window.call<double>([=] { return target->random(); }).value_or(0.0);
}

QString WindowThreadPlatform::environment(const QString &name)
{
    Platform *target = &m_target;
    return m_window.call<QString>([=] { return target->environment(name); }).value_or(QString());
}

QString WindowThreadPlatform::desktopFolder()
{
    Platform *target = &m_target;
    return m_window.call<QString>([=] { return target->desktopFolder(); }).value_or(QString());
}

QString WindowThreadPlatform::programFolder()
{
    Platform *target = &m_target;
    return m_window.call<QString>([=] { return target->programFolder(); }).value_or(QString());
}

} // namespace kestrune
