/*
 * Forwards message boxes and environment reads to the window's platform through WindowThread,
 * capturing the platform by pointer and the request by value so each call owns what it uses.
 */
#include "convert/windowthreadplatform.h"

#include "convert/windowthread.h"

namespace kestrune {

MessageAnswer WindowThreadPlatform::messageBox(const MessageBoxRequest &request)
{
    Platform *target = &m_target;
    return m_window.call<MessageAnswer>([target, request] { return target->messageBox(request); })
        .value_or(unansweredAnswer(request.buttons));
}

QString WindowThreadPlatform::environment(const QString &name)
{
    Platform *target = &m_target;
    return m_window.call<QString>([target, name] { return target->environment(name); }).value_or(QString());
}

} // namespace kestrune
