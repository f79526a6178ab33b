#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

namespace kestrune {

class ToolProcess;

// How long one tool run may take before it is stopped and counted as failed.
constexpr std::chrono::milliseconds ToolTimeLimit{120000};

// Added to an error number to make the runner's failure value.
constexpr qint32 ApplicationErrorBase = -2147221504;
// Error numbers of start failures that have no number of their own: 0x80040418 + result.
constexpr qint32 DefaultShellErrorBase = -2147220456;

// What ShellAndWait returns for a tool that overran its time limit or crashed; both are
// negative, so neither can pass for a tool's exit code of 0.
constexpr qint32 ToolTimedOutResult = ApplicationErrorBase + 286;
constexpr qint32 ToolCrashedResult = ApplicationErrorBase + 51;

// A start failure: the program's error number and its message.
struct ShellFailure
{
    qint32 number = 0;
    QString message;
};

// The failure table: a start result from 0 to 32 gives its error number and message.
ShellFailure shellFailure(int result);

// ShellAndWait's result for a start failure with this error number: the number plus the
// application error base, or the number itself when that sum would leave the 32-bit range
// (numbers that already carry the base).
qint32 shellFailureValue(qint32 errorNumber);

// Window states run from 0 to 6; anything else becomes 6.
int correctedShowState(int show);

// Starts program with its arguments in folder, without a window. Returns a start result above
// 32 on success; on failure a result from 0 to 32 (2 missing program, 3 missing folder, 5 no
// permission, 11 not a program) with the table's failure stored in failure.
int ShellExecuteChecked(ToolProcess &process, const QString &program, const QStringList &arguments,
                        const QString &folder, ShellFailure &failure);

// Runs program with its arguments in folder and returns its exit code once it has ended, the
// window staying responsive meanwhile. A program that cannot start gives shellFailureValue()
// at once, without waiting; one that overruns timeLimit is stopped and gives
// ToolTimedOutResult; one that crashes gives ToolCrashedResult. show is corrected in place.
qint32 ShellAndWait(const QString &program, const QStringList &arguments, int &show, const QString &folder,
                    std::chrono::milliseconds timeLimit = ToolTimeLimit);

} // namespace kestrune
