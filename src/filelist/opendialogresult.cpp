#include "filelist/opendialogresult.h"

#include "core/apperror.h"
#include "util/paths.h"

namespace kestrune {

QString openDialogResultText(const QStringList &chosenPaths)
{
    if (chosenPaths.size() <= 1)
        return chosenPaths.value(0);
    QString folder = folderOfPath(chosenPaths.first());
    bool oneFolder = true;
    for (const QString &path : chosenPaths)
        oneFolder = oneFolder && folderOfPath(path) == folder;
    if (!oneFolder) {
        // Names from several folders cannot share one folder part; each carries its own.
        folder.clear();
    } else if (folder.size() > 1) {
        folder.chop(1);
    }
    QStringList parts{folder};
    for (const QString &path : chosenPaths)
        parts.append(oneFolder ? fileNameOfPath(path) : path);
    return parts.join(QChar(0));
}

QStringList pathsFromOpenDialogResult(const QString &resultText)
{
    if (resultText.size() > OpenDialogBufferLength)
        throw AppError(ErrorNumber::DialogBufferTooSmall, QStringLiteral("The file name buffer is too small"));
    const QStringList parts = resultText.split(QChar(0));
    if (parts.size() == 1)
        return parts;
    QStringList paths;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // Without a folder part each name is a full path of its own.
        paths.append(parts.at(0).isEmpty() ? cleanPath(parts.at(i))
                                           : cleanPath(parts.at(0) + pathSeparator() + parts.at(i)));
    }
    return paths;
}

} // namespace kestrune
