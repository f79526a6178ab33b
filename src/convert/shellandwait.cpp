/*
 * Starts an outside tool and waits for it, reporting failures as numbers in the classic shell's
 * scheme. startProblem checks the program, the folder and the permissions before a start.
 * ShellExecuteChecked maps any failure through the shellFailure table. ShellAndWait turns such a
 * failure into a value with shellFailureValue, or after a start waits and returns the exit code or
 * a time-out or crash result.
 */
#include "convert/shellandwait.h"

#include "convert/toolprocess.h"
#include "core/apperror.h"
#include "util/paths.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <limits>

namespace kestrune {

Q_LOGGING_CATEGORY(lcTools, "kestrune.tools", QtWarningMsg)

namespace {

// Returned by ShellExecuteChecked for a start that succeeded, so callers can treat any result
// above 32 as success.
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
    // A program given with a separator is taken as a path; a bare name is looked up on the search
    // path, and an empty result means it was not found.
    const QString resolved = program.contains(QLatin1Char('/')) || program.contains(pathSeparator())
        ? program
        : QStandardPaths::findExecutable(program);
    const QFileInfo info(resolved);
    // The checks run in this order, so a missing program hides a missing folder, and both hide a
    // permission problem.
    if (resolved.isEmpty() || !info.exists())
        return StartResult::FileNotFound;
    if (!folder.isEmpty() && !FolderExists(folder))
        return StartResult::PathNotFound;
    if (info.isDir() || !info.isExecutable())
        return StartResult::AccessDenied;
    return 0;
}

} // namespace

ShellFailure shellFailure(int result)
{
    // Results without a number of their own get the default base plus the result: 11, for example,
    // gives DefaultShellErrorBase + 11.
    const qint32 defaultNumber = DefaultShellErrorBase + result;
    switch (result) {
    // A result of 0 is read as out of memory, as 8 is.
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
        return {286, QStringLiteral("The file could not be opened due to time out. Please try again in a moment.")};
    case 29:
        return {285, QStringLiteral("The file could not be opened because the DDE transaction failed. "
                                    "Please try again in a moment.")};
    case 30:
        return {285, QStringLiteral("The file could not be opened because the target application is busy. "
                                    "Please try again in a moment.")};
    case 31:
        return {defaultNumber, QStringLiteral("No application is associated with this file type.")};
    case 32:
        return {48, QStringLiteral("The specified dynamic-link library was not found.")};
    default:
        return {defaultNumber,
                QStringLiteral("An error occurred occurred whilst trying to open or print the selected file.")};
    }
}

qint32 shellFailureValue(qint32 errorNumber)
{
    const qint64 value = qint64(errorNumber) + ApplicationErrorBase;
    // Example: 286 becomes ApplicationErrorBase + 286. A default number, already negative near the
    // 32-bit minimum, would pass that minimum, so it comes back unchanged.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return errorNumber;
    return qint32(value);
}

int correctedShowState(int show)
{
    // Example: -1 and 7 both become 6, while 0 to 6 pass through.
    return show < 0 || show > 6 ? 6 : show;
}

int ShellExecuteChecked(ToolProcess &process, const QString &program, const QStringList &arguments,
                        const QString &folder, ShellFailure &failure)
{
    int result = startProblem(program, folder);
    // startProblem found nothing wrong, so a failed start is counted as not a program (11);
    // failure is written only when a start fails.
    if (result == 0 && !process.start(program, arguments, folder))
        result = StartResult::BadFormat;
    if (result != 0) {
        failure = shellFailure(result);
        qCInfo(lcTools) << "cannot start" << program << ":" << failure.message << process.errorString();
        return result;
    }
    return StartedResult;
}

qint32 ShellAndWait(const QString &program, const QStringList &arguments, int &show, const QString &folder,
                    std::chrono::milliseconds timeLimit)
{
    // The tools are console programs started without a window whatever the state asks; the
    // state is still checked and corrected for the caller.
    show = correctedShowState(show);
    ToolProcess process;
    ShellFailure failure;
    // Any result from 0 to 32 is a start failure, which returns at once without waiting.
    if (ShellExecuteChecked(process, program, arguments, folder, failure) <= 32)
        return shellFailureValue(failure.number);

    switch (process.waitForEnd(timeLimit)) {
    case ToolProcess::Outcome::TimedOut:
        qCInfo(lcTools) << program << arguments << "stopped after its time limit";
        return ToolTimedOutResult;
    case ToolProcess::Outcome::Crashed:
        qCInfo(lcTools) << program << arguments << "crashed:" << process.standardError();
        return ToolCrashedResult;
    case ToolProcess::Outcome::Finished:
        break;
    }
    // A nonzero exit code is only logged and is returned as the tool gave it, for the caller to
    // judge.
    if (process.exitCode() != 0)
        qCInfo(lcTools) << program << arguments << "ended with" << process.exitCode() << process.standardError();
    return process.exitCode();
}

} // namespace kestrune
