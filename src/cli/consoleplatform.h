#pragma once

#include "platform/platform.h"

#include <QRandomGenerator>

class QTextStream;

namespace kestrune {

// The platform of a run without a window: every message box is printed to the diagnostics
// stream, no question is put to anyone (each gets its negative or cancel answer), and nothing
// is opened on the desktop.
class ConsolePlatform : public Platform
{
public:
    explicit ConsolePlatform(QTextStream &diagnostics, QString programDirectory);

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

    // How many error reports were printed: a run that reported one did not fully succeed.
    int errorReportCount() const { return m_errorReports; }

private:
    QTextStream &m_diagnostics;
    QString m_programDirectory;
    int m_errorReports = 0;
    QRandomGenerator m_random{QRandomGenerator::securelySeeded()};
};

// A message box's text as lines for a terminal: the program's carriage-return line breaks
// become newlines, and blank lines are dropped.
QString consoleText(const QString &messageText);

} // namespace kestrune
