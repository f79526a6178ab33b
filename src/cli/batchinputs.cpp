/*
 * Turns the command line's inputs into the ordered, de-duplicated list of files to convert,
 * recording for each file the root folder that --mirror keeps its place below. Folders are walked
 * through the folder scan and matched by extension; files named one by one get the current folder
 * as root, or the folder shared by those outside it. It also reads list files block by block, maps
 * a file to its mirrored output folder, and splits a list into shards.
 */
#include "cli/batchinputs.h"

#include "cli/commandline.h"

#include "core/errorreport.h"
#include "core/nativepath.h"
#include "filelist/folderscan.h"
#include "util/extensionrule.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QSet>

#include <exception>

namespace kestrune {

namespace {

// The deepest folder that holds every one of the files.
QString commonFolder(const QStringList &files)
{
    // Each file's folder is split into parts and the list of common parts is cut at the first part
    // that differs: "/a/b/x.tif" and "/a/c/y.tif" give ["", "a"], that is "/a". An empty list
    // gives an empty string.
    QStringList common;
    for (qsizetype i = 0; i < files.size(); ++i) {
        QStringList parts = QDir::fromNativeSeparators(files.at(i)).split(QLatin1Char('/'));
        parts.removeLast();
        if (i == 0) {
            common = parts;
            continue;
        }
        qsizetype same = 0;
        while (same < common.size() && same < parts.size() && common.at(same) == parts.at(same))
            ++same;
        common = common.mid(0, same);
    }
    // A common part list of [""] means only the root is shared; joining it would give an empty
    // string, so "/" is returned.
    if (common.size() == 1 && common.first().isEmpty())
        return QDir::toNativeSeparators(QStringLiteral("/"));
    return QDir::toNativeSeparators(common.join(QLatin1Char('/')));
}

} // namespace

BatchInputs collectBatchInputs(const QStringList &inputs, const QString &extension, Platform &platform)
{
    BatchInputs collected;
    QString root;
    QStringList named;
    QSet<QString> taken;
    QSet<QString> repeated;
    // A second conversion of one file would only give a second document, "NAME (2).doc".
    const auto takeOnce = [&](const QString &path) {
        if (taken.contains(path)) {
            if (!repeated.contains(path)) {
                repeated.insert(path);
                collected.notes.append(QStringLiteral("%1 is named more than once; it is converted once").arg(path));
            }
            return false;
        }
        taken.insert(path);
        collected.files.append(path);
        return true;
    };
    const ExtensionRule rule(extension);
    const auto appendMatching = [&](const QString &path) {
        // A root is recorded only when the file is newly taken, so a file found again under
        // another folder keeps its first root.
        if (rule.matches(fileNameOfPath(path)) && takeOnce(path))
            collected.roots.insert(path, root);
    };
    for (const QString &input : inputs) {
        const std::optional<int> attributes = fileAttributes(input);
        // An input that cannot be looked at is a problem; with no reason known it is reported as
        // "No such file".
        if (!attributes) {
            const QString reason = unreachableReason(input);
            collected.problems.append(reason.isEmpty() ? QStringLiteral("%1: No such file").arg(input)
                                                       : QStringLiteral("Cannot read %1: %2").arg(input, reason));
            continue;
        }
        // A file named directly is taken whatever its extension; the rule applies only to files
        // found in folders.
        if (!(*attributes & Attribute::Directory)) {
            if (takeOnce(input))
                named.append(input);
            continue;
        }
        // appendMatching reads root, so it is set before this folder's tree is scanned.
        root = input;
        // Each folder entry ends with a separator, which chopped(1) removes again in the message
        // below.
        QStringList folders{input + pathSeparator()};
        QStringList unreadable;
        collectSubfolders(folders, true, platform, {}, &unreadable);
        for (const QString &folder : std::as_const(unreadable))
            collected.problems.append(QStringLiteral("Cannot read the folder %1: Permission denied").arg(folder));
        for (const QString &entry : std::as_const(folders)) {
            // A failure in one folder is recorded as a problem and the scan goes on with the next
            // folder.
            try {
                appendScannedFiles(entry, QStringLiteral("*.*"), appendMatching);
            } catch (...) {
                collected.problems.append(QStringLiteral("Cannot read the folder %1: %2")
                                              .arg(entry.chopped(1), describeFailure(std::current_exception())));
            }
        }
    }
    // The files named one by one keep their places below the current folder, as they were named
    // (so runs given different parts of one list agree); files outside it, below the folder
    // those share.
    const QString current = QDir::toNativeSeparators(QDir::currentPath());
    QStringList outside;
    for (const QString &file : std::as_const(named)) {
        // The separator after the current folder keeps "/home/ab" from counting as inside
        // "/home/a".
        if (file.startsWith(current + pathSeparator()))
            collected.roots.insert(file, current);
        else
            outside.append(file);
    }
    // Only the files outside the current folder decide the shared folder.
    const QString common = commonFolder(outside);
    for (const QString &file : std::as_const(named)) {
        if (!collected.roots.contains(file))
            collected.roots.insert(file, common);
    }
    return collected;
}

QString mirroredFolder(const QString &outputFolder, const QString &root, const QString &file)
{
    // With root "/scans", file "/scans/2/a.tif" and output "/out", relative is "2" and the result
    // is "/out/2".
    const QString relative = QDir(QDir::fromNativeSeparators(root)).relativeFilePath(QDir::fromNativeSeparators(folderOfPath(file)));
    // A file directly in its root, or one outside it, goes straight into the output folder.
    if (relative.isEmpty() || relative == QLatin1String(".") || relative.startsWith(QLatin1String("..")))
        return outputFolder;
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::fromNativeSeparators(outputFolder) + QLatin1Char('/') + relative));
}

QStringList readInputList(QIODevice &list, bool nullSeparated, const QString &currentFolder)
{
    const char separator = nullSeparated ? '\0' : '\n';
    QStringList paths;
    const auto take = [&](QByteArray name) {
        // The CR is removed only from lines; with NUL separators every byte is part of the name.
        if (!nullSeparated && name.endsWith('\r'))
            name.chop(1);
        if (!name.isEmpty())
            paths.append(absoluteNativePath(pathFromBytes(name), currentFolder));
    };
    // Read in blocks, so a list of any length from a pipe costs no more than its names. A read
    // waits for data; nothing read means the list has ended.
    QByteArray pending;
    // Blocks of 64 KiB are read until a read gives nothing.
    for (QByteArray block = list.read(1 << 16); !block.isEmpty(); block = list.read(1 << 16)) {
        pending += block;
        qsizetype start = 0;
        // Every complete name in pending is taken; the bytes after the last separator wait for the
        // next block: blocks "a\nb" and "c\n" give "a", then "bc".
        for (qsizetype end; (end = pending.indexOf(separator, start)) >= 0; start = end + 1)
            take(pending.mid(start, end - start));
        pending.remove(0, start);
    }
    // The last name may have no separator after it.
    take(pending);
    return paths;
}

QStringList shardOf(const QStringList &files, int index, int count)
{
    QStringList shard;
    // With 7 files, index 2 and count 3, positions 1 and 4 are taken (the second and fifth files);
    // an index past the end gives an empty shard.
    for (qsizetype i = index - 1; i < files.size(); i += count)
        shard.append(files.at(i));
    return shard;
}

} // namespace kestrune
