#pragma once

#include "platform/platform.h"

#include <QHash>
#include <QList>
#include <QQueue>

#include <functional>

namespace kestrune {

// Test double: answers come from queues filled by the test, and everything shown is recorded.
// An unexpected question (empty queue) gets the cancel answer and is recorded too.
class ScriptedPlatform : public Platform
{
public:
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

    QQueue<MessageAnswer> messageAnswers;
    QQueue<QString> inputAnswers;
    QQueue<QStringList> openFilesAnswers;
    QQueue<QString> folderAnswers;

    QList<MessageBoxRequest> shownMessages;
    // Called as each box is shown, before it is answered: what stands behind a box.
    std::function<void(const MessageBoxRequest &)> onMessageBox;
    struct InputRequest { QString prompt, title, defaultText; };
    QList<InputRequest> shownInputs;
    QList<OpenFileRequest> shownOpenDialogs;
    struct BrowseRequest { QString title, startFolder; };
    QList<BrowseRequest> shownBrowsers;
    QStringList openedTargets;
    // What openWithDesktop answers: false as on a system without a file manager.
    bool desktopOpens = true;

    QPoint cursor;
    double randomValue = 0.5;
    QHash<QString, QString> environmentValues;
    QString desktop;
    QString program;
};

} // namespace kestrune
