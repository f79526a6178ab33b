/*
 * Holds the Platform parts built on its virtual calls: paths in the program folder, the answer for
 * a box nobody answers, and error reports shown as warning boxes.
 */
#include "platform/platform.h"

#include <QDir>

namespace kestrune {

QString Platform::programFolderItem(const QString &name)
{
    return programFolder() + QDir::separator() + name;
}

MessageAnswer unansweredAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::YesNo:
        return MessageAnswer::No;
    case MessageButtons::ReplaceKeepBothCancel:
        return MessageAnswer::Cancel;
    case MessageButtons::Ok:
    case MessageButtons::OkOpenFolder:
        break;
    }
    // Boxes that offer OK fall out of the switch to here; OK opens no folder.
    return MessageAnswer::Ok;
}

void Platform::showErrorReport(const QString &text)
{
    MessageBoxRequest request;
    request.text = text;
    request.title = QStringLiteral("Application Error");
    request.buttons = MessageButtons::Ok;
    request.icon = MessageIcon::Warning;
    messageBox(request);
}

} // namespace kestrune
