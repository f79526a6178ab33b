#pragma once

#include "convert/toolprocess.h"

#include <QString>
#include <QStringList>

namespace kestrune {

// Error numbers of start failures that have no number of their own: 0x80040418 + result.
constexpr qint32 DefaultShellErrorBase = -2147220456;

// A start failure: the program's error number and its message.
struct ShellFailure
{
    qint32 number = 0;
    QString message;
};

// The failure table: a start result from 0 to 32 gives its error number and message.
ShellFailure shellFailure(int result);

// Starts program with its arguments in folder, without a window, watched as ToolProcess::start
// does. Returns a start result above 32 on success; on failure a result from 0 to 32 (2 missing
// program, 3 missing folder, 5 no permission, 11 not a program) with the table's failure stored in
// failure, and ended is never called.
int ShellExecuteChecked(ToolProcess &process, const QString &program, const QStringList &arguments,
                        const QString &folder, std::chrono::milliseconds limit, ToolProcess::EndedHandler ended,
                        ShellFailure &failure);

} // namespace kestrune
