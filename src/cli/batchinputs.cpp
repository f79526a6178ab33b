#include "cli/batchinputs.h"

#include "core/errorreport.h"
#include "filelist/folderscan.h"
#include "util/extensionrule.h"
#include "util/paths.h"

#include <exception>

namespace kestrune {

BatchInputs collectBatchInputs(const QStringList &inputs, const QString &extension, Platform &platform)
{
    BatchInputs collected;
    const ExtensionRule rule(extension);
    const auto appendMatching = [&](const QString &path) {
        if (rule.matches(FileNameOfPath(path)))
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
