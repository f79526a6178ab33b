#include "convert/toolpayloads.h"

#include "core/apperror.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrune {

namespace {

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
    if (FileExists(path))
        return;
    WriteBytesIfMissing(bytes, path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

QString installedConverter()
{
    const QFileInfo converter(QCoreApplication::applicationDirPath()
                              + QStringLiteral("/../libexec/kestrune/") + ToolFile::Converter);
    return converter.isFile() && converter.isExecutable() ? converter.canonicalFilePath() : QString();
}

void writeToolFiles(const QString &workingFolder)
{
    QString folder = workingFolder;
    if (!folder.endsWith(pathSeparator()))
        folder.append(pathSeparator());

    const QString installed = installedConverter();
    if (!installed.isEmpty()) {
        const QString link = folder + ToolFile::Converter;
        if (!FileExists(link) && !QFile::link(installed, link))
            throw AppError(ErrorNumber::PathFileAccess,
                           QStringLiteral("Cannot link the image converter %1 into %2")
                               .arg(QDir::toNativeSeparators(installed), QDir::toNativeSeparators(folder)));
        return;
    }

    writeTool(readWhole(ConverterResource,
                        QStringLiteral("The image converter 'nconvert' is missing from this program. "
                                       "Reinstall Kestrune.")),
              folder + ToolFile::Converter);
}

void WriteBytesIfMissing(const QByteArray &bytes, const QString &path)
{
    if (FileExists(path))
        return;
    QFile file(path);
    // NewOnly: never write through a file or link that appeared after the test above.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (file.error() == QFileDevice::OpenError && FileExists(path))
            return;
        throw AppError(ErrorNumber::PathFileAccess,
                       QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString reason = file.errorString();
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
