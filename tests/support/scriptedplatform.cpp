/*
 * Answers the program's questions to the user from queues the test fills, and records each request
 * before answering. An empty queue gives an empty string or list, and a message box then takes
 * unansweredAnswer for its buttons. The remaining methods return public fields that the test sets
 * directly.
 */
#include "support/scriptedplatform.h"

namespace kestrune {

MessageAnswer ScriptedPlatform::messageBox(const MessageBoxRequest &request)
{
    shownMessages.append(request);
    // The hook runs after the box is recorded and before any answer is taken, so it sees this box
    // in shownMessages and can still queue the answer it gets.
    if (onMessageBox)
        onMessageBox(request);
    if (!messageAnswers.isEmpty())
        return messageAnswers.dequeue();
    return unansweredAnswer(request.buttons);
}

QString ScriptedPlatform::inputBox(const QString &prompt, const QString &title, const QString &defaultText)
{
    shownInputs.append({prompt, title, defaultText});
    return inputAnswers.isEmpty() ? QString() : inputAnswers.dequeue();
}

QStringList ScriptedPlatform::openFiles(const OpenFileRequest &request)
{
    shownOpenDialogs.append(request);
    return openFilesAnswers.isEmpty() ? QStringList() : openFilesAnswers.dequeue();
}

QString ScriptedPlatform::browseForFolder(const QString &title, const QString &startFolder)
{
    shownBrowsers.append({title, startFolder});
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

bool ScriptedPlatform::openWithDesktop(const QString &target)
{
    openedTargets.append(target);
    return desktopOpens;
}

QPoint ScriptedPlatform::cursorPosition() { return cursor; }
double ScriptedPlatform::random() { return randomValue; }
// Names not set by the test give an empty string.
QString ScriptedPlatform::environment(const QString &name) { return environmentValues.value(name); }
QString ScriptedPlatform::desktopFolder() { return desktop; }
QString ScriptedPlatform::programFolder() { return program; }

} // namespace kestrune
