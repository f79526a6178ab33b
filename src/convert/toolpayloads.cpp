#include "convert/toolpayloads.h"

#include "convert/toolstart.h"
#include "core/apperror.h"
#include "util/paths.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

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
    struct Check
    {
        QString program;
        ToolProcess process;
        std::optional<ToolProcess::Outcome> outcome;
    };
    Check checks[] = {{workingFolder + pathSeparator() + ToolFile::Splitter, {}, {}},
                      {workingFolder + pathSeparator() + ToolFile::Converter, {}, {}}};
    // Both tools start at once and the run waits for both answers in one event loop: the run's
    // one wait before its first page.
    QEventLoop loop;
    int running = 0;
    for (Check &check : checks) {
        ShellFailure failure;
        const auto ended = [&check, &running, &loop](ToolProcess::Outcome outcome) {
            check.outcome = outcome;
            if (--running == 0)
                loop.quit();
        };
        if (ShellExecuteChecked(check.process, check.program, {}, workingFolder, UsageTimeLimit, ended, failure) <= 32) {
            throw AppError(failure.number, QStringLiteral("Cannot run %1: %2 (%3)")
                                               .arg(QDir::toNativeSeparators(check.program), failure.message,
                                                    check.process.errorString()));
        }
        ++running;
    }
    loop.exec();
    for (const Check &check : checks) {
        const int code = check.process.exitCode();
        if (check.outcome != ToolProcess::Outcome::Finished || code == CannotExecute || code == LibraryOrProgramMissing) {
            throw AppError(ErrorNumber::PathFileAccess,
                           QStringLiteral("Cannot run %1: %2").arg(QDir::toNativeSeparators(check.program),
                                                                   QString::fromLocal8Bit(check.process.standardError()).trimmed()));
        }
    }
}

} // namespace kestrune
