#include "convert/toolpayloads.h"

#include "convert/shellandwait.h"
#include "convert/toolprocess.h"
#include "core/apperror.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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

// A tool asked only for its usage answers at once; this only guards against a hang.
constexpr std::chrono::milliseconds UsageTimeLimit{10000};
// The exit codes a POSIX shell and loader use for "found but cannot run" and "not found".
constexpr int CannotExecute = 126;
constexpr int LibraryOrProgramMissing = 127;

} // namespace

QString findSystemSplitter()
{
    // Only absolute folders of the search path count: an empty or relative entry would make
    // the current folder's content decide which program runs.
    QStringList folders;
    const QStringList entries = qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (QDir::isAbsolutePath(entry))
            folders.append(entry);
    }
    if (folders.isEmpty())
        return {};
    return QStandardPaths::findExecutable(QStringLiteral("tiffsplit"), folders);
}

void writeToolFiles(const QString &workingFolder)
{
    QString folder = workingFolder;
    if (!folder.endsWith(pathSeparator()))
        folder.append(pathSeparator());

    writeTool(readWhole(ConverterResource,
                        QStringLiteral("The image converter 'nconvert' is missing from this program. "
                                       "Reinstall Kestrune.")),
              folder + ToolFile::Converter);

    // Copied rather than run where it lies: the working folder then holds exactly the tools this
    // run uses, and nothing that changes on the search path during a run changes what it runs.
    const QString splitter = findSystemSplitter();
    const QString splitterMissing = QStringLiteral(
        "The TIFF splitter 'tiffsplit' was not found. Install the Debian package libtiff-tools.");
    if (splitter.isEmpty())
        throw AppError(ErrorNumber::FileNotFound, splitterMissing);
    writeTool(readWhole(splitter, splitterMissing), folder + ToolFile::Splitter);
}

void WriteBytesIfMissing(const QByteArray &bytes, const QString &path)
{
    QCoreApplication::processEvents();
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

void verifyToolsStart(const QString &workingFolder)
{
    for (const QString &tool : {ToolFile::Splitter, ToolFile::Converter}) {
        const QString program = workingFolder + pathSeparator() + tool;
        ToolProcess process;
        ShellFailure failure;
        if (ShellExecuteChecked(process, program, {}, workingFolder, failure) <= 32) {
            throw AppError(failure.number, QStringLiteral("Cannot run %1: %2 (%3)")
                                               .arg(QDir::toNativeSeparators(program), failure.message,
                                                    process.errorString()));
        }
        const ToolProcess::Outcome outcome = process.waitForEnd(UsageTimeLimit);
        const int code = process.exitCode();
        if (outcome != ToolProcess::Outcome::Finished || code == CannotExecute || code == LibraryOrProgramMissing) {
            throw AppError(ErrorNumber::PathFileAccess,
                           QStringLiteral("Cannot run %1: %2").arg(QDir::toNativeSeparators(program),
                                                                   QString::fromLocal8Bit(process.standardError()).trimmed()));
        }
    }
}

} // namespace kestrune
