/*
 * Adds a folder tree's files to the list, and the files and folder trees dropped on it.
 * addFolderTree asks through the platform for an extension and a folder, stores both answers in
 * the target, and collects the folder and all folders below it, breadth first. It then hands every
 * matching file to target.appendItem, counting its answers in an AddCount that picks the closing
 * box or notice. Each platform and target call runs in its own proc.step with a statement number,
 * so a failure is reported under that number. addDroppedPaths follows the same scan path without
 * questions, rules or reports.
 */
#include "filelist/foldertreeadder.h"

#include "core/errorreport.h"
#include "filelist/folderscan.h"
#include "platform/platform.h"
#include "util/extensionrule.h"
#include "util/paths.h"

#include <QDir>

#include <optional>

namespace kestrune {

void addFolderTree(Platform &platform, FolderTreeTarget &target, const QString &applicationTitle,
                       std::stop_token stop)
{
    ReportingProcedure proc(platform, Location::AddFolderTree);
    QString extension;
    proc.step(100, [&] {
        extension = platform.inputBox(QStringLiteral("Enter file extension to load:\r\r"
                                                     "(* for all files, txt for all txt files, doc for all doc "
                                                     "files, etc.)"),
                                      applicationTitle, target.rememberedExtension(QStringLiteral("tif")));
    });
    // An empty answer, as from a cancelled box, ends the click before anything is stored.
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
    // collectSubfolders expects every entry to end in a separator; the chosen folder stays first
    // and the folders below it are appended after it.
    QStringList folders{folder + pathSeparator()};
    proc.step(110, [&] { collectSubfolders(folders, true, platform, stop); });
    // "*.*" lists every file of each folder, so this rule alone decides which files are added.
    const ExtensionRule rule(extension);
    AddCount count;
    // appendItem's answer goes to count: true adds to added, false to alreadyListed.
    const auto append = [&](const QString &path) {
        if (rule.matches(fileNameOfPath(path)))
            count.count(target.appendItem(path));
    };
    // One folder that cannot be listed is reported; the folders after it are still added.
    for (const QString &entry : std::as_const(folders)) {
        // Checked between folders; appendScannedFiles also checks within a single folder.
        if (stop.stop_requested())
            break;
        proc.step(112, [&] { appendScannedFiles(entry, QStringLiteral("*.*"), append, stop); });
    }
    // Called even after a stop, so the busy marker set by scanStarted is always cleared.
    proc.step(114, [&] { target.scanEnded(); });
    // A window that is closing has nobody left to tell.
    if (stop.stop_requested())
        return;
    // For example, 3 matching files that were all listed already give "All 3 files … are in the
    // list already."
    if (count.added == 0) {
        proc.step(116, [&] {
            MessageBoxRequest request;
            request.text = noFilesAddedMessage(extension, folder, count.alreadyListed);
            request.title = applicationTitle;
            platform.messageBox(request);
        });
    } else if (count.alreadyListed > 0) {
        // Only when something was added and at least one file was passed over.
        proc.step(118, [&] { target.reportAlreadyListed(count.alreadyListed); });
    }
}

QString noFilesAddedMessage(const QString &extension, const QString &folder, int alreadyListed)
{
    const QString where = QDir::toNativeSeparators(folder);
    // The answer "*" gives no extension clause in the message.
    const QString withExtension = extension == QLatin1String("*")
        ? QString()
        : QStringLiteral(" with the extension \"%1\"").arg(extension);
    QString detail;
    if (alreadyListed == 0) {
        detail = QStringLiteral("No file%1 was found in %2 or in the folders below it.").arg(withExtension, where);
    } else if (alreadyListed == 1) {
        detail = QStringLiteral("The one file%1 in %2 and the folders below it is in the list already.")
                     .arg(withExtension, where);
    } else {
        detail = QStringLiteral("All %1 files%2 in %3 and the folders below it are in the list already.")
                     .arg(QString::number(alreadyListed), withExtension, where);
    }
    return QStringLiteral("No files added.\r\r") + detail;
}

AddCount addDroppedPaths(const QStringList &paths, Platform &platform,
                               const std::function<bool(const QString &)> &appendItem, std::stop_token stop)
{
    AddCount count;
    const auto append = [&](const QString &path) { count.count(appendItem(path)); };
    for (const QString &path : paths) {
        // Each path, and each folder entry below it, has its own skipOnFailure, so one that cannot
        // be examined or listed is passed over while the rest still come in.
        skipOnFailure([&] {
            const std::optional<int> attributes = fileAttributes(path);
            // A path without attributes is skipped and counted neither way.
            if (!attributes)
                return;
            // A bit test: any path carrying the directory bit is scanned as a folder tree.
            if (!(*attributes & Attribute::Directory)) {
                append(path);
                return;
            }
            QStringList folders{path + pathSeparator()};
            collectSubfolders(folders, true, platform, stop);
            // No extension rule applies here; every scanned file goes to append.
            for (const QString &entry : std::as_const(folders))
                skipOnFailure([&] { appendScannedFiles(entry, QStringLiteral("*.*"), append, stop); });
        });
    }
    return count;
}

} // namespace kestrune
