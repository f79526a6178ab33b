#include "cli/batchinputs.h"

#include "core/errorreport.h"
#include "filelist/folderscan.h"
#include "util/paths.h"

#include <exception>

namespace kestrune {

bool hasBatchExtension(const QString &fileName, const QString &extension)
{
    if (extension == QLatin1String("*"))
        return true;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QStringView suffix = QStringView(fileName).mid(dot + 1);
    if (suffix.compare(extension, Qt::CaseInsensitive) == 0)
        return true;
    return extension.compare(QLatin1String("tif"), Qt::CaseInsensitive) == 0
        && suffix.compare(QLatin1String("tiff"), Qt::CaseInsensitive) == 0;
}

BatchInputs collectBatchInputs(const QStringList &inputs, const QString &extension, Platform &platform)
{
    BatchInputs collected;
    const auto appendMatching = [&](const QString &path) {
        if (hasBatchExtension(FileNameOfPath(path), extension))
            collected.files.append(path);
    };
    for (const QString &input : inputs) {
        const std::optional<int> attributes = fileAttributes(input);
        if (!attributes || !(*attributes & Attribute::Directory)) {
            collected.files.append(input);
            continue;
        }
        QStringList folders{input + pathSeparator()};
        GetSubDirectories2016(folders, true, platform);
        for (const QString &entry : std::as_const(folders)) {
            try {
                appendScannedFiles(entry, QStringLiteral("*.*"), appendMatching);
            } catch (...) {
                collected.problems.append(QStringLiteral("Cannot read the folder %1: %2")
                                              .arg(entry.chopped(1), describeFailure(std::current_exception())));
            }
        }
    }
    return collected;
}

} // namespace kestrune
