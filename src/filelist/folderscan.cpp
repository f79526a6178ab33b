#include "filelist/folderscan.h"

#include "core/apperror.h"
#include "core/errorreport.h"
#include "core/nativepath.h"
#include "platform/platform.h"
#include "util/naturalorder.h"
#include "util/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringConverter>

#include <filesystem>
#include <system_error>
#include <deque>

namespace kestrune {

namespace {

constexpr qsizetype PathLimit = 260;
constexpr int HiddenSystemFolder = Attribute::Directory | Attribute::System | Attribute::Hidden;
constexpr int HiddenSystemLink = HiddenSystemFolder | Attribute::ReparsePoint;
// Listing a folder of many files yields once per this many entries.
constexpr int EntriesPerYield = 256;
constexpr int ListingLine = 110;

// Lets waiting window events run; false once the scan has been asked to stop meanwhile.
bool yieldToWindow(const std::stop_token &stop)
{
    QCoreApplication::processEvents();
    return !stop.stop_requested();
}

bool isRootFolder(const QString &folder)
{
    return QDir(QDir::cleanPath(QDir::fromNativeSeparators(folder))).isRoot();
}

bool isEnterable(const QString &folder)
{
    if (isRootFolder(folder))
        return true;
    const std::optional<int> attributes = fileAttributes(folder);
    return !attributes || !isHiddenSystemFolder(*attributes);
}

// The real folder behind a path, so two paths to one folder are known as one.
QString realFolder(const QString &folder)
{
    char *real = ::realpath(pathBytes(folder).constData(), nullptr);
    if (!real)
        return {};
    const QString path = pathFromBytes(QByteArray(real));
    ::free(real);
    return path;
}

AppError listingFailure(const std::error_code &error, const QString &folder)
{
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
        return AppError(ErrorNumber::PermissionDenied, QStringLiteral("Permission denied"));
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return AppError(ErrorNumber::PathNotFound, QStringLiteral("Path not found"));
    return AppError(ErrorNumber::PathFileAccess,
                    QStringLiteral("Cannot list the folders in %1: %2")
                        .arg(QDir::toNativeSeparators(shownPath(folder)), QString::fromLocal8Bit(error.message())));
}

// Appends folder + name + separator to found for every usable subfolder of folder, in natural
// name order. Throws AppError 70 or 76 when the folder cannot be read or is gone.
void collectSubfolders(const QString &folder, QStringList &found, QSet<QString> &known, std::stop_token stop)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(fs::path(pathBytes(folder).toStdString()), error);
    QStringList names;
    int sinceYield = 0;
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (!it->is_directory(typeError)) {
            if (++sinceYield == EntriesPerYield) {
                sinceYield = 0;
                if (!yieldToWindow(stop))
                    return;
            }
            continue;
        }
        if (!yieldToWindow(stop))
            return;
        const QString name = pathFromBytes(QByteArray::fromStdString(it->path().filename().native()));
        if (!isSkippedFolderName(name))
            names.append(name);
    }
    if (error)
        throw listingFailure(error, folder);
    // The directory's own order is the file system's (hash order on ext4); sorted, a link and
    // the folder it leads to are also met in the same order on every run.
    for (const QString &name : sortedNaturally(names)) {
        const QString path = folder + name + pathSeparator();
        const QString real = realFolder(path);
        if (real.isEmpty() || known.contains(real))
            continue;
        known.insert(real);
        found.append(path);
    }
}

} // namespace

bool hasUnsafeChars(const QString &name)
{
#ifdef Q_OS_WIN
    QStringEncoder toNarrow(QStringConverter::System);
#endif
    for (const char32_t character : name.toUcs4()) {
#ifdef Q_OS_WIN
        // A character the code page lacks becomes "?"; a double-byte one counts as a negative code.
        const QByteArray narrow = toNarrow(QString::fromUcs4(&character, 1));
        const int code = narrow.size() == 1 ? static_cast<unsigned char>(narrow.at(0)) : narrow.isEmpty() ? 63 : -1;
#else
        // Narrow names are UTF-8 here, which represents every character: the rule applies to the characters.
        const qint64 code = character;
#endif
        if (code < 32 || (code >= 127 && code <= 159) || code == 63)
            return true;
    }
    return false;
}

bool isSkippedFolderName(const QString &name)
{
    return name.size() >= PathLimit || hasUnsafeChars(name) || name.contains(QLatin1Char('?'))
           || name == QLatin1String(".") || name == QLatin1String("..");
}

bool isHiddenSystemFolder(int attributes)
{
    return attributes == HiddenSystemFolder || attributes == HiddenSystemLink;
}

bool isTooLongToEnter(const QString &folderPath)
{
    return folderPath.size() >= PathLimit;
}

void collectSubfolders(QStringList &folders, bool recurse, Platform &platform, std::stop_token stop)
{
    ReportingProcedure proc(platform, Location::CollectSubfolders);
    QSet<QString> known;
    for (const QString &folder : std::as_const(folders)) {
        const QString real = realFolder(folder);
        if (!real.isEmpty())
            known.insert(real);
    }

    // Each pass lists one whole level before the next, which gives the breadth-first order
    // without recursing once per level.
    std::deque<QStringList> deeperLevels; // a deque keeps the current level in place while growing
    QStringList *level = &folders;
    do {
        QStringList found;
        const QStringList entries = *level;
        for (const QString &folder : entries) {
            if (!folderExists(folder) || isTooLongToEnter(folder))
                continue;
            if (!yieldToWindow(stop))
                return;
            if (!isEnterable(folder))
                continue;
            proc.step(ListingLine, [&] {
                try {
                    collectSubfolders(folder, found, known, stop);
                } catch (const AppError &failure) {
                    // A folder that may not be read or has gone is left out without a word.
                    if (failure.number() != ErrorNumber::PermissionDenied
                        && failure.number() != ErrorNumber::PathNotFound)
                        throw;
                    level->removeOne(folder);
                }
            });
        }
        if (found.isEmpty())
            break;
        deeperLevels.push_back(std::move(found));
        level = &deeperLevels.back();
    } while (recurse);

    for (const QStringList &deeper : deeperLevels) {
        for (const QString &folder : deeper) {
            if (!folderExists(folder))
                continue;
            if (!yieldToWindow(stop))
                return;
            if (isEnterable(folder))
                folders.append(folder);
        }
    }
}

void appendScannedFiles(const QString &folderEntry, const QString &pattern,
                        const std::function<void(const QString &)> &append, std::stop_token stop)
{
    const QString folder = folderEntry.chopped(1);
    int sinceYield = 0;
    // Files are added in natural name order, so scan2.tif comes before scan10.tif in a document.
    for (const QString &name : sortedNaturally(listMatchingFiles(folder, pattern))) {
        if (++sinceYield == EntriesPerYield) {
            sinceYield = 0;
            if (!yieldToWindow(stop))
                return;
        }
        // Names beginning with "~" are the lock and temporary files of office programs.
        if (name.startsWith(QLatin1Char('~')))
            continue;
        const QString path = folder + pathSeparator() + name;
        if (fileExistsOnDisk(path) && fileAttributes(path) != Attribute::Hidden + Attribute::Archive)
            append(cleanPath(path));
    }
}

} // namespace kestrune
