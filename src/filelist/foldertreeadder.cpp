#include "filelist/foldertreeadder.h"

#include "core/errorreport.h"
#include "filelist/folderscan.h"
#include "platform/platform.h"
#include "util/paths.h"

#include <optional>

namespace kestrune {

void PushButton3_Click(Platform &platform, FolderTreeTarget &target, const QString &applicationTitle,
                       std::stop_token stop)
{
    ReportingProcedure proc(platform, Location::PushButton3Click);
    QString extension;
    proc.step(100, [&] {
        extension = platform.inputBox(QStringLiteral("Enter file extension to load:\r\r"
                                                     "(* for all files, txt for all txt files, doc for all doc "
                                                     "files, etc.)"),
                                      applicationTitle, target.rememberedExtension(QStringLiteral("tif")));
    });
    if (extension.isEmpty())
        return;
    proc.step(102, [&] { target.rememberExtension(extension); });
    QString folder;
    proc.step(104, [&] {
        folder = platform.browseForFolder(QStringLiteral("Please select folder:"), target.rememberedFolder());
    });
    if (folder.isEmpty())
        return;
    proc.step(106, [&] { target.rememberFolder(folder); });
    proc.step(108, [&] { target.scanStarted(); });
    QStringList folders{folder + pathSeparator()};
    proc.step(110, [&] { GetSubDirectories2016(folders, true, platform, stop); });
    const QString pattern = QStringLiteral("*.") + extension;
    // One folder that cannot be listed is reported; the folders after it are still added.
    const auto append = [&target](const QString &path) { target.appendItem(path); };
    for (const QString &entry : std::as_const(folders)) {
        if (stop.stop_requested())
            break;
        proc.step(112, [&] { appendScannedFiles(entry, pattern, append, stop); });
    }
    proc.step(114, [&] { target.scanEnded(); });
}

void ListView1_OLEDragDrop(const QStringList &paths, Platform &platform,
                           const std::function<void(const QString &)> &append, std::stop_token stop)
{
    for (const QString &path : paths) {
        skipOnFailure([&] {
            const std::optional<int> attributes = fileAttributes(path);
            if (!attributes)
                return;
            if (!(*attributes & Attribute::Directory)) {
                append(path);
                return;
            }
            QStringList folders{path + pathSeparator()};
            GetSubDirectories2016(folders, true, platform, stop);
            for (const QString &entry : std::as_const(folders))
                skipOnFailure([&] { appendScannedFiles(entry, QStringLiteral("*.*"), append, stop); });
        });
    }
}

} // namespace kestrune
