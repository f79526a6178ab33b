/*
 * Puts the converters into a run's working folder and checks that a folder can take them.
 * writeToolFiles links each installed converter that installedConverter finds. Otherwise it reads
 * the carried resource with readWhole and writes it out with writeTool, which relies on
 * writeBytesIfMissing to create the file only when it is absent. toolFolderProblem checks ahead,
 * through runsPrograms and freeBytes, what writing those carried converters would need.
 */
#include "convert/toolpayloads.h"

#include "core/apperror.h"
#include "util/paths.h"
#include "util/volumeinfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace kestrune {

namespace {

// Room beyond the converter itself that a working folder needs before the first page.
constexpr qint64 ToolRoomMarginBytes = 1 << 20;

// An empty resource counts as missing, as an unreadable one does, so no empty file is written out
// as a tool.
QByteArray readWhole(const QString &path, const QString &missingDescription)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(ErrorNumber::FileNotFound, missingDescription);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.isEmpty())
        throw AppError(ErrorNumber::FileNotFound, missingDescription);
    return bytes;
}

void writeTool(const QByteArray &bytes, const QString &path)
{
    // An existing file keeps its own permissions; only a file written here is made readable,
    // writable and runnable by its owner alone.
    if (fileExists(path))
        return;
    writeBytesIfMissing(bytes, path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

QString installedConverter(const QString &name)
{
    const QFileInfo converter(QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/kestrune/") + name);
    // The canonical path resolves links, so the link made later points at the real file; an entry
    // that is not a runnable file gives "".
    return converter.isFile() && converter.isExecutable() ? converter.canonicalFilePath() : QString();
}

QString toolFolderProblem(const QString &folder)
{
    if (!installedConverter().isEmpty())
        return {};
    if (!runsPrograms(folder))
        return QStringLiteral("programs cannot run there: its disk is mounted noexec");
    const qint64 needed = QFileInfo(ConverterResource).size() + QFileInfo(TextConverterResource).size() + ToolRoomMarginBytes;
    const qint64 free = freeBytes(folder);
    // A negative free count means the room could not be told, and the check passes. Example:
    // 1500000 bytes free against 3000000 needed gives "1.50 MB free, the image converter needs
    // 3.00 MB".
    if (free >= 0 && free < needed)
        return QStringLiteral("%1 MB free, the image converter needs %2 MB")
            .arg(QString::number(double(free) / 1e6, 'f', 2), QString::number(double(needed) / 1e6, 'f', 2));
    return {};
}

void writeToolFiles(const QString &workingFolder)
{
    QString folder = workingFolder;
    // Names are joined straight onto folder, so it must end in the separator.
    if (!folder.endsWith(pathSeparator()))
        folder.append(pathSeparator());

    const std::pair<QString, QString> tools[] = {{ToolFile::Converter, ConverterResource},
                                                 {ToolFile::TextConverter, TextConverterResource}};
    for (const auto &[name, resource] : tools) {
        const QString installed = installedConverter(name);
        if (!installed.isEmpty()) {
            const QString link = folder + name;
            // An existing link or file of that name is kept, not replaced.
            if (!fileExists(link) && !QFile::link(installed, link))
                throw AppError(ErrorNumber::PathFileAccess,
                               QStringLiteral("Cannot link the image converter %1 into %2")
                                   .arg(QDir::toNativeSeparators(installed), QDir::toNativeSeparators(folder)));
            continue;
        }
        writeTool(readWhole(resource, QStringLiteral("The image converter '%1' is missing from this program. "
                                                     "Reinstall Kestrune.")
                                          .arg(name)),
                  folder + name);
    }
}

void writeBytesIfMissing(const QByteArray &bytes, const QString &path)
{
    if (fileExists(path))
        return;
    QFile file(path);
    // NewOnly: never write through a file or link that appeared after the test above.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // The file appeared between the test and the open, so it is left as found rather than
        // reported.
        if (file.error() == QFileDevice::OpenError && fileExists(path))
            return;
        throw AppError(ErrorNumber::PathFileAccess,
                       QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    // errno is cleared so that the reason reflects this write alone.
    errno = 0;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    // A short write leaves the file without an error of its own: the system's error says why.
    const QString reason = shortWriteText(errno, QFileInfo(path).absolutePath(), file.errorString());
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        // A half-written tool must not stay behind to be run later.
        QFile::remove(path);
        throw AppError(ErrorNumber::PathFileAccess,
                       QStringLiteral("Cannot write %1: %2")
                           .arg(QDir::toNativeSeparators(path), written ? file.errorString() : reason));
    }
}

} // namespace kestrune
