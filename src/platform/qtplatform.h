#pragma once

#include "platform/platform.h"

#include <QPointer>
#include <QRandomGenerator>

class QWidget;

namespace kestrune {

// The real platform: Qt dialogs, the desktop's URL handler, the process environment.
class QtPlatform : public Platform
{
public:
    // Dialogs are owned by this window when it is set.
    void setOwner(QWidget *owner) { m_owner = owner; }

    MessageAnswer messageBox(const MessageBoxRequest &request) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &defaultText) override;
    QStringList openFiles(const OpenFileRequest &request) override;
    QString browseForFolder(const QString &title, const QString &startFolder) override;
    bool openWithDesktop(const QString &target) override;
    QPoint cursorPosition() override;
    double random() override;
    QString environment(const QString &name) override;
    QString desktopFolder() override;
    QString programFolder() override;

private:
    QPointer<QWidget> m_owner;
    QRandomGenerator m_random{QRandomGenerator::securelySeeded()};
};

} // namespace kestrune
