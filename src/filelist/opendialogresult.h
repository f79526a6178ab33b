#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// The open dialog's file-name buffer, in characters: a selection whose result text does not fit fails.
inline constexpr int OpenDialogBufferLength = 30000;

// The dialog's result text: one full path, or the folder followed by each name, NUL-separated.
QString openDialogResultText(const QStringList &chosenPaths);

// The list items for a dialog result text: one path unchanged, or each name joined to the
// folder and cleaned. Throws AppError 20476 when the text exceeds the dialog's buffer.
QStringList pathsFromOpenDialogResult(const QString &resultText);

} // namespace kestrune
