#include "platform/platform.h"

#include <QDir>

namespace kestrune {

QString Platform::programFolderItem(const QString &name)
{
    return programFolder() + QDir::separator() + name;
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
