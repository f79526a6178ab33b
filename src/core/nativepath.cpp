/*
 * Maps file names between raw bytes and QString without loss. Each byte outside a valid UTF-8
 * sequence becomes a lone character U+DC00 plus that byte, and pathBytes turns those back into the
 * same bytes. shownPath renders such names with replacement characters, and findShownPath walks a
 * path typed that way back to the real entries. openNative and the directory helpers pass the byte
 * form to the system calls.
 */
#include "core/nativepath.h"

#include <QByteArrayView>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace kestrune {

namespace {

// Only bytes 0x80 and up are ever kept, since ASCII always decodes, so kept characters fall in
// U+DC80 to U+DCFF; byte 0xFF becomes U+DCFF.
constexpr char16_t KeptByteBase = 0xDC00;
constexpr char16_t FirstKeptByte = 0xDC80;
constexpr char16_t LastKeptByte = 0xDCFF;

bool isKeptByte(QChar c)
{
    return c.unicode() >= FirstKeptByte && c.unicode() <= LastKeptByte;
}

// Length of the valid UTF-8 sequence at bytes[i], or 0 when the byte there does not start one
// (stray continuation byte, overlong form, surrogate, past U+10FFFF, cut short).
qsizetype validSequenceAt(const QByteArray &bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(bytes.at(k)); };
    const unsigned char lead = at(i);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    // E0 and F0 raise the floor to reject overlong forms, ED lowers the ceiling to reject
    // surrogates, and F4 caps values at U+10FFFF. C0, C1 and F5 and up fall to the else.
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length is checked before any following byte is read, so "E2 82" at the end gives 0.
    if (i + length > bytes.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

} // namespace

QString pathFromBytes(const QByteArray &bytes)
{
    if (QByteArrayView(bytes).isValidUtf8())
        return QString::fromUtf8(bytes);
    QString path;
    path.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = validSequenceAt(bytes, i);
        if (length == 0) {
            // Only the one byte is kept and the next is tried again, so E2 41 becomes U+DCE2
            // followed by 'A'.
            path.append(QChar(char16_t(KeptByteBase + static_cast<unsigned char>(bytes.at(i)))));
            ++i;
        } else {
            path.append(QString::fromUtf8(bytes.constData() + i, length));
            i += length;
        }
    }
    return path;
}

QByteArray pathBytes(const QString &path)
{
    if (!holdsForeignBytes(path))
        return path.toUtf8();
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        // A low surrogate right after a high one is half of a real character, so it goes out as
        // UTF-8 with its pair.
        if (!isKeptByte(path.at(i)) || (i > 0 && path.at(i - 1).isHighSurrogate()))
            continue;
        bytes += QStringView(path).mid(start, i - start).toUtf8();
        bytes += char(path.at(i).unicode() - KeptByteBase);
        start = i + 1;
    }
    bytes += QStringView(path).mid(start).toUtf8();
    return bytes;
}

QString pathFromLocalUrl(const QUrl &url)
{
    // Percent-decoding to bytes first lets escapes that are not UTF-8 survive as kept bytes.
    return pathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

bool holdsForeignBytes(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (isKeptByte(path.at(i)) && (i == 0 || !path.at(i - 1).isHighSurrogate()))
            return true;
    }
    return false;
}

QString shownPath(const QString &path)
{
    if (!holdsForeignBytes(path))
        return path;
    // Re-encoding and then decoding as UTF-8 turns each kept byte into U+FFFD, the form
    // findShownPath searches for.
    return QString::fromUtf8(pathBytes(path));
}

bool openNative(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *error)
{
    const bool creates = mode.testFlag(QIODevice::WriteOnly);
    // Writing only creates a new file and fails if one exists. The descriptor is close-on-exec, so
    // started tools do not inherit it.
    const int flags = O_CLOEXEC | (creates ? O_WRONLY | O_CREAT | O_EXCL : O_RDONLY);
    const int descriptor = ::open(pathBytes(path).constData(), flags, 0666);
    if (descriptor < 0) {
        *error = qt_error_string(errno);
        return false;
    }
    // NewOnly is dropped because O_EXCL has already made the create exclusive.
    if (!file.open(descriptor, mode & ~QIODevice::NewOnly, QFileDevice::AutoCloseHandle)) {
        *error = file.errorString();
        ::close(descriptor);
        return false;
    }
    return true;
}

namespace {

bool existsNatively(const QString &path)
{
    struct stat status;
    return ::lstat(pathBytes(path).constData(), &status) == 0;
}

// The one entry of folder whose shown name is shown; empty when none or several are.
QString entryShownAs(const QString &folder, const QString &shown)
{
    const auto close = [](DIR *dir) { ::closedir(dir); };
    const std::unique_ptr<DIR, decltype(close)> dir(::opendir(pathBytes(folder).constData()), close);
    if (!dir)
        return {};
    QString found;
    while (const dirent *entry = ::readdir(dir.get())) {
        const QString name = pathFromBytes(QByteArray(entry->d_name));
        if (shownPath(name) != shown)
            continue;
        // A second match means the shown name is ambiguous, so none is chosen.
        if (!found.isEmpty())
            return {};
        found = name;
    }
    return found;
}

} // namespace

QString findShownPath(const QString &path)
{
    if (!path.contains(QChar::ReplacementCharacter) || existsNatively(path))
        return path;
    const QStringList parts = path.split(QLatin1Char('/'));
    QString found;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString parent = found;
        const QString joint = i > 0 ? QStringLiteral("/") : QString();
        found += joint + parts.at(i);
        if (!parts.at(i).contains(QChar::ReplacementCharacter) || existsNatively(found))
            continue;
        // The folder to search: "" before the first "/" is the root, before any is the current one.
        const QString folder = i == 0 ? QStringLiteral(".") : parent.isEmpty() ? QStringLiteral("/") : parent;
        const QString entry = entryShownAs(folder, parts.at(i));
        if (entry.isEmpty())
            return path;
        // Later parts are then searched under the real name found here.
        found = parent + joint + entry;
    }
    return found;
}

} // namespace kestrune
