#include "util/paths.h"

#include "core/apperror.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace kestrune {

QChar pathSeparator()
{
    return QDir::separator();
}

bool FolderExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    return QFileInfo(path).isDir();
}

QString FolderOfPath(const QString &path)
{
    const qsizetype last = path.lastIndexOf(pathSeparator());
    return last < 0 ? QString() : path.left(last + 1);
}

QString FileNameOfPath(const QString &path)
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
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.append(text.at(i));
        if (text.at(i) == sep && i + 1 < text.size() && text.at(i + 1) == sep)
            ++i;
    }
    return result;
}

} // namespace

QString CleanPath(const QString &path)
{
    const QChar sep = pathSeparator();
    if (!path.startsWith(sep))
        return collapseDoubledSeparators(path);
    qsizetype k = 0;
    while (k < path.size() && path.at(k) == sep)
        ++k;
#ifdef Q_OS_WIN
    const QString prefix = QStringLiteral("\\\\");
#else
    // POSIX has no network-path prefix: a leading run of separators is the root.
    const QString prefix = QString(sep);
#endif
    return prefix + collapseDoubledSeparators(path.mid(k));
}

namespace {

// The directory search's wildcard rule: "*" and "?", letters without regard to case; a pattern
// ending in ".*" also matches names without a dot, as on the platform the patterns come from.
QRegularExpression wildcardPattern(QString pattern)
{
    QString expression = QRegularExpression::wildcardToRegularExpression(
        pattern);
    if (pattern.endsWith(QLatin1String(".*"))) {
        const QString stem = pattern.chopped(2);
        expression = QStringLiteral("(?:%1)|(?:%2)").arg(
            expression,
            QRegularExpression::wildcardToRegularExpression(stem));
    }
    return QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption);
}

} // namespace

QStringList ListMatchingFiles(const QString &folder, const QString &pattern)
{
    const QChar sep = pathSeparator();
    QString base = folder;
    if (!base.endsWith(sep))
        base.append(sep);
    QString namePattern = pattern;
    while (namePattern.startsWith(sep))
        namePattern.remove(0, 1);

    QDir dir(base);
    if (!dir.exists())
        return {};
    if (!QFileInfo(base).isReadable())
        throw AppError(ErrorNumber::PermissionDenied,
                       QStringLiteral("Permission denied: %1").arg(QDir::toNativeSeparators(base)));

    const QRegularExpression matcher = wildcardPattern(namePattern);
    QStringList names;
    QDirIterator it(base, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (matcher.match(name).hasMatch() && FileExistsOnDisk(base + name))
            names.append(name);
    }
    return names;
}

bool FileExistsOnDisk(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

QString expandHomeFolder(const QString &typed)
{
    if (typed != QLatin1String("~") && !typed.startsWith(QStringLiteral("~") + pathSeparator())
        && !typed.startsWith(QLatin1String("~/")))
        return typed;
    return QDir::toNativeSeparators(QDir::homePath()) + typed.mid(1);
}

std::optional<int> fileAttributes(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
#ifdef Q_OS_WIN
    const DWORD native = GetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()));
    if (native == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return int(native);
#else
    QString plain = path;
    while (plain.size() > 1 && plain.endsWith(pathSeparator()))
        plain.chop(1);
    const QFileInfo info(plain);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;

    int attributes = 0;
    if (info.fileName().startsWith(QLatin1Char('.')))
        attributes |= Attribute::Hidden;
    if (info.isSymLink()) {
        attributes |= Attribute::ReparsePoint;
    } else if (!info.permission(QFileDevice::WriteOwner)) {
        attributes |= Attribute::ReadOnly;
    }
    if (info.isDir())
        attributes |= Attribute::Directory;
    else if (info.isFile())
        attributes |= Attribute::Archive;
    return attributes;
#endif
}

} // namespace kestrune
