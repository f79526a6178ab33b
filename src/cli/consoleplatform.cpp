/*
 * The platform for a run without a window. Message boxes become prefixed lines on a diagnostics
 * stream, and Warning boxes are counted as error reports. Dialogs, desktop opening and cursor
 * queries return empty or negative results without blocking. consoleText flattens a message's line
 * breaks for a terminal.
 */
#include "cli/consoleplatform.h"

#include "core/errorreport.h"
#include "platform/datafolder.h"

#include <QTextStream>

namespace kestrune {

ConsolePlatform::ConsolePlatform(QTextStream &diagnostics, QString programDirectory)
    : m_diagnostics(diagnostics), m_programDirectory(std::move(programDirectory))
{
}

// Turns "\r\n" and lone "\r" into "\n" and drops the empty lines, so "a\r\n\r\nb" becomes "a\nb".
QString consoleText(const QString &messageText)
{
    QString text = messageText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

MessageAnswer ConsolePlatform::messageBox(const MessageBoxRequest &request)
{
    // Only Warning boxes count as error reports. Their text goes through errorReportDescription
    // and gets an "error: " prefix.
    const bool isErrorReport = request.icon == MessageIcon::Warning;
    if (isErrorReport)
        ++m_errorReports;
    const QString text = isErrorReport ? QStringLiteral("error: ") + errorReportDescription(request.text) : request.text;
    m_diagnostics << "kestrune: " << consoleText(text) << Qt::endl;
    // Nobody is there to answer: a question gets the answer that never starts anything more.
    return unansweredAnswer(request.buttons);
}

QString ConsolePlatform::inputBox(const QString &, const QString &, const QString &) { return {}; }

QStringList ConsolePlatform::openFiles(const OpenFileRequest &) { return {}; }

QString ConsolePlatform::browseForFolder(const QString &, const QString &) { return {}; }

bool ConsolePlatform::openWithDesktop(const QString &) { return false; }

QPoint ConsolePlatform::cursorPosition() { return {}; }

double ConsolePlatform::random() { return m_random.generateDouble(); }

QString ConsolePlatform::environment(const QString &name)
{
    // The name is converted with toLocal8Bit because qEnvironmentVariable takes a char pointer.
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

// Documents go where the command line says; there is no desktop default to offer.
QString ConsolePlatform::desktopFolder() { return {}; }

QString ConsolePlatform::programFolder() { return dataFolderFor(m_programDirectory); }

} // namespace kestrune
