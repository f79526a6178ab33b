#include "convert/outputnames.h"

#include "core/nativepath.h"
#include "util/paths.h"
#include "util/volumeinfo.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace kestrune {

namespace {

const QString DocExtension = QStringLiteral(".doc");

// Names the file a path stands for, whether it exists yet or not, so that "a//b.doc",
// "a/./b.doc" and a path through a linked folder all count as one. Letter case is ignored:
// on the many file systems that ignore it (Windows, USB sticks, network shares) "Scan.doc" and
// "scan.doc" are one file, and elsewhere ignoring it costs at most a " (2)".
QString identity(const QString &path)
{
    const QFileInfo info(cleanPath(path));
    const QString folder = info.absoluteDir().canonicalPath();
    const QString file = folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
    return file.toCaseFolded();
}

} // namespace

QString stripExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 1 ? name.left(dot) : name;
}

QString pictureDescription(int page, int pages, const QString &tiffPath, PictureText text)
{
    const QString description = QStringLiteral("Page %1 of %2 from %3")
                                    .arg(page)
                                    .arg(pages)
                                    .arg(shownPath(stripExtension(fileNameOfPath(tiffPath))));
    switch (text) {
    case PictureText::Follows:
        return description + QStringLiteral("; its text follows");
    case PictureText::Under:
        return description + QStringLiteral("; its text is searchable");
    case PictureText::None:
        break;
    }
    return description;
}

QString combinedOutputPath(const QString &folder, const QString &name)
{
    return cleanPath(folder + pathSeparator() + name);
}

QString separateOutputPath(const QString &folder, const QString &tiffPath)
{
    return cleanPath(folder + pathSeparator() + stripExtension(fileNameOfPath(tiffPath)) + DocExtension);
}

OutputNames::OutputNames(const QStringList &inputPaths)
{
    for (const QString &input : inputPaths)
        m_inputs.insert(identity(input));
}

bool OutputNames::taken(const QString &path, bool existingFilesCount) const
{
    const QString id = identity(path);
    return m_written.contains(id) || m_inputs.contains(id) || (existingFilesCount && fileExists(path));
}

QString OutputNames::claimFirstFree(const QString &path, bool existingFilesCount)
{
    QString candidate = path;
    const QString stem = path.endsWith(DocExtension) ? path.chopped(DocExtension.size()) : path;
    const QString extension = path.endsWith(DocExtension) ? DocExtension : QString();
    for (int n = 2; taken(candidate, existingFilesCount); ++n)
        candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
    m_written.insert(identity(candidate));
    return candidate;
}

QString OutputNames::claim(const QString &path)
{
    return claimFirstFree(path, m_keepExisting);
}

QString OutputNames::claimNextFree(const QString &path)
{
    return claimFirstFree(path, true);
}

QString missingFolderMessage(const QString &folder)
{
    QString named = QStringLiteral("The folder %1 was not found.").arg(folder);
    if (folder.trimmed().isEmpty())
        named = QStringLiteral("No folder is given under \"Save results to this folder:\".");
    else if (const QString path = folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder; QFileInfo(path).isFile())
        named = QStringLiteral("%1 is a file, not a folder.").arg(path);
    return QStringLiteral("Folder does not exist. Please select another folder.\r\r") + named;
}

QString unwritableFolderMessage(const QString &folder, const QString &reason)
{
    QString named = QDir::toNativeSeparators(folder);
    if (named.size() > 1 && named.endsWith(QDir::separator()))
        named.chop(1);
    // Room can be made; a folder that refuses writing (its rights, a read-only disk) needs another remedy.
    const QString remedy = reason == systemErrorText(ENOSPC) ? QStringLiteral("make room in this one")
                                                              : QStringLiteral("make this one writable");
    return QStringLiteral("The documents cannot be saved in %1: %2.\r\rNothing was converted. Please select another "
                          "folder, or %3.")
        .arg(named, reason, remedy);
}

} // namespace kestrune
