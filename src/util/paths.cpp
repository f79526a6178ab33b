/*
 * Path helpers built on the native separator and POSIX stat calls. Each name goes through
 * pathBytes before a system call, so the tests see the file system's own names. listMatchingFiles
 * combines these helpers: it tests each folder entry against a wildcard that ignores letter case
 * and keeps only regular files. unreachableReason and fileAttributes use lstat, so they look at a
 * link itself rather than at what it points to.
 */
#include "util/paths.h"

#include "core/apperror.h"
#include "core/nativepath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace kestrune {

QChar pathSeparator()
{
    return QDir::separator();
}

bool folderExists(const QString &path)
{
    struct stat status;
    // stat follows links, so a link to a folder counts as a folder.
    return !path.isEmpty() && ::stat(pathBytes(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QString folderOfPath(const QString &path)
{
    const qsizetype last = path.lastIndexOf(pathSeparator());
    // Example: "a/b/c.txt" gives "a/b/" here and "c.txt" from fileNameOfPath; a name with no
    // separator gives "" here.
    return last < 0 ? QString() : path.left(last + 1);
}

QString fileNameOfPath(const QString &path)
{
    const qsizetype last = path.lastIndexOf(pathSeparator());
    return last < 0 ? path : path.mid(last + 1);
}

namespace {

// Replaces each doubled separator by one, left to right, without rescanning what it replaced.
QString collapseDoubledSeparators(const QString &text)
{
    const QChar sep = pathSeparator();
    QString result;
    result.reserve(text.size());
    // Example: "a///b" becomes "a//b", because the skipped second separator is never compared with
    // the third.
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.append(text.at(i));
        if (text.at(i) == sep && i + 1 < text.size() && text.at(i + 1) == sep)
            ++i;
    }
    return result;
}

} // namespace

QString cleanPath(const QString &path)
{
    const QChar sep = pathSeparator();
    if (!path.startsWith(sep))
        return collapseDoubledSeparators(path);
    // k counts the leading separators, so "///a//b" becomes "/" plus "a/b".
    qsizetype k = 0;
    while (k < path.size() && path.at(k) == sep)
        ++k;
    // POSIX has no network-path prefix: a leading run of separators is the root.
    const QString prefix = QString(sep);
    return prefix + collapseDoubledSeparators(path.mid(k));
}

namespace {

// The directory search's wildcard rule: "*" and "?", letters without regard to case; a pattern
// ending in ".*" also matches names without a dot, as on the platform the patterns come from.
QRegularExpression wildcardPattern(QString pattern)
{
    QString expression = QRegularExpression::wildcardToRegularExpression(
        pattern);
    // The stem's expression is added as an alternative, so "*.*" also matches "README" through the
    // stem "*".
    if (pattern.endsWith(QLatin1String(".*"))) {
        const QString stem = pattern.chopped(2);
        expression = QStringLiteral("(?:%1)|(?:%2)").arg(
            expression,
            QRegularExpression::wildcardToRegularExpression(stem));
    }
    return QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption);
}

} // namespace

QStringList listMatchingFiles(const QString &folder, const QString &pattern)
{
    const QChar sep = pathSeparator();
    QString base = folder;
    if (!base.endsWith(sep))
        base.append(sep);
    QString namePattern = pattern;
    while (namePattern.startsWith(sep))
        namePattern.remove(0, 1);

    if (!folderExists(base))
        return {};
    // Read with the system's own names, so a name that is not UTF-8 is found as it is.
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator it(fs::path(pathBytes(base).toStdString()), error);
    if (error)
        throw AppError(ErrorNumber::PermissionDenied,
                       QStringLiteral("Permission denied: %1").arg(QDir::toNativeSeparators(shownPath(base))));

    const QRegularExpression matcher = wildcardPattern(namePattern);
    QStringList names;
    // An error while stepping ends the loop quietly and returns the names read so far; only a
    // failure to open the folder throws.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const QString name = pathFromBytes(QByteArray::fromStdString(it->path().filename().native()));
        // The check on base + name drops folders and follows links, so a link to a file is kept
        // and a dangling link is not.
        if (matcher.match(shownPath(name)).hasMatch() && fileExistsOnDisk(base + name))
            names.append(name);
    }
    return names;
}

bool fileExistsOnDisk(const QString &path)
{
    struct stat status;
    return !path.isEmpty() && ::stat(pathBytes(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

bool fileExists(const QString &path)
{
    struct stat status;
    return !path.isEmpty() && ::stat(pathBytes(path).constData(), &status) == 0;
}

QString unreachableReason(const QString &path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return QString();
#else
    struct stat status;
    // ENOENT or ENOTDIR means nothing is there, which counts as reachable; any other lstat
    // failure, such as EACCES, gives its text.
    if (path.isEmpty() || ::lstat(pathBytes(path).constData(), &status) == 0 || errno == ENOENT || errno == ENOTDIR)
        return QString();
    return qt_error_string(errno);
#endif
}

QString expandHomeFolder(const QString &typed)
{
    if (typed != QLatin1String("~") && !typed.startsWith(QStringLiteral("~") + pathSeparator())
        && !typed.startsWith(QLatin1String("~/")))
        return typed;
    // mid(1) keeps the separator after "~", so "~/docs" becomes the home folder followed by
    // "/docs".
    return QDir::toNativeSeparators(QDir::homePath()) + typed.mid(1);
}

std::optional<int> fileAttributes(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    QString plain = path;
    // Trailing separators are removed, but never the last character, so "/" stays the root.
    while (plain.size() > 1 && plain.endsWith(pathSeparator()))
        plain.chop(1);
    const QByteArray native = pathBytes(plain);
    struct stat link;
    if (::lstat(native.constData(), &link) != 0)
        return std::nullopt;
    const bool isLink = S_ISLNK(link.st_mode);
    struct stat target;
    const bool targetExists = ::stat(native.constData(), &target) == 0;
    // A dangling link still gets attributes: ReparsePoint, and Hidden when its name starts with a
    // dot, but neither Directory nor Archive.
    if (!targetExists && !isLink)
        return std::nullopt;

    int attributes = 0;
    if (fileNameOfPath(plain).startsWith(QLatin1Char('.')))
        attributes |= Attribute::Hidden;
    if (isLink) {
        attributes |= Attribute::ReparsePoint;
    } else if (!(target.st_mode & S_IWUSR)) {
        attributes |= Attribute::ReadOnly;
    }
    if (targetExists && S_ISDIR(target.st_mode))
        attributes |= Attribute::Directory;
    else if (targetExists && S_ISREG(target.st_mode))
        attributes |= Attribute::Archive;
    // Example: a writable folder named ".cfg" gives Hidden | Directory = 18.
    return attributes;
}

} // namespace kestrune
