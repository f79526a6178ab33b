/*
 * Turns a program start into the classic shell start results. startProblem checks the program and
 * folder before trying, ToolProcess::start then tries, and any failure is mapped through the
 * shellFailure table into an error number and a message. ShellExecuteChecked ties these together:
 * it returns 42 on success or the failing result otherwise, and it logs each failure under
 * lcTools.
 */
#include "convert/toolstart.h"

#include "core/apperror.h"
#include "util/paths.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

namespace kestrune {

// With QtWarningMsg as the default level, the qCInfo lines below stay silent unless the category's
// info level is turned on in the logging rules.
Q_LOGGING_CATEGORY(lcTools, "kestrune.tools", QtWarningMsg)

namespace {

// Above 32, the top of the failure table's range, as a successful start must be.
constexpr int StartedResult = 42;

// Start results, in the classic shell's numbering, for the failures a direct start can meet.
namespace StartResult {
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;
constexpr int BadFormat = 11;
}

// Finds why a start would fail before trying, so the cause maps onto the table; the process's
// own start error covers what is only known when trying (for example a file that is no program).
int startProblem(const QString &program, const QString &folder)
{
    // A name with a separator is taken as a path. A bare name is looked up on the search path, and
    // an unknown one comes back empty, which gives 2.
    const QString resolved = program.contains(QLatin1Char('/')) || program.contains(pathSeparator())
        ? program
        : QStandardPaths::findExecutable(program);
    const QFileInfo info(resolved);
    if (resolved.isEmpty() || !info.exists())
        return StartResult::FileNotFound;
    // Checked after the program, so when both are missing the result is 2, not 3.
    if (!folder.isEmpty() && !FolderExists(folder))
        return StartResult::PathNotFound;
    if (info.isDir() || !info.isExecutable())
        return StartResult::AccessDenied;
    return 0;
}

} // namespace

ShellFailure shellFailure(int result)
{
    // Results without a number of their own get the base plus the result: 11 gives -2147220456 +
    // 11 = -2147220445. Unlisted results such as 4 also fall to the default.
    const qint32 defaultNumber = DefaultShellErrorBase + result;
    switch (result) {
    case 0:
    case 8:
        return {ErrorNumber::OutOfMemory, QStringLiteral("Out of memory")};
    case 2:
        return {ErrorNumber::FileNotFound, QStringLiteral("File not found")};
    case 3:
        return {ErrorNumber::PathNotFound, QStringLiteral("Path not found")};
    case 5:
        return {ErrorNumber::PathFileAccess, QStringLiteral("Path/file access error")};
    case 11:
        return {defaultNumber, QStringLiteral("The executable file is invalid or corrupt")};
    case 26:
        return {ErrorNumber::PathFileAccess, QStringLiteral("A sharing violation occurred.")};
    case 27:
        return {defaultNumber, QStringLiteral("This file type does not have a valid file association.")};
    case 28:
        return {ErrorNumber::DdeTimedOut, QStringLiteral("The file could not be opened due to time out. Please try again in a moment.")};
    case 29:
        return {ErrorNumber::DdeRefused, QStringLiteral("The file could not be opened because the DDE transaction failed. "
                                    "Please try again in a moment.")};
    case 30:
        return {ErrorNumber::DdeRefused, QStringLiteral("The file could not be opened because the target application is busy. "
                                    "Please try again in a moment.")};
    case 31:
        return {defaultNumber, QStringLiteral("No application is associated with this file type.")};
    case 32:
        return {ErrorNumber::LibraryNotLoaded, QStringLiteral("The specified dynamic-link library was not found.")};
    default:
        return {defaultNumber,
                QStringLiteral("An error occurred occurred whilst trying to open or print the selected file.")};
    }
}

int ShellExecuteChecked(ToolProcess &process, const QString &program, const QStringList &arguments,
                        const QString &folder, std::chrono::milliseconds limit, ToolProcess::EndedHandler ended,
                        ShellFailure &failure)
{
    int result = startProblem(program, folder);
    // A start that fails after every check above has passed is reported as 11. Examples are a file
    // that is no program, or one still busy after all retries.
    if (result == 0 && !process.start(program, arguments, folder, limit, std::move(ended)))
        result = StartResult::BadFormat;
    if (result != 0) {
        failure = shellFailure(result);
        qCInfo(lcTools) << "cannot start" << program << ":" << failure.message << process.errorString();
        return result;
    }
    return StartedResult;
}

} // namespace kestrune
