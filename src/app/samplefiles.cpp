/*
 * Keeps a scrambled list of the sample files beside the program in the settings store, and later
 * offers those that are still present for adding. recordSampleFiles lists the Samples folder in
 * natural order, joins the full paths with '|', scrambles them with the key from the settings and
 * writes the result under Snapshot. sampleFilesToAdd reads that value back, unscrambles it with
 * the same key and splits it again. Scrambling walks the bytes with the key repeated, adding each
 * key byte on the way in and subtracting it on the way out, with the result wrapped into 1..255.
 */
#include "app/samplefiles.h"

#include "app/settingsstore.h"
#include "core/apperror.h"
#include "platform/platform.h"
#include "util/narrowtext.h"
#include "util/naturalorder.h"
#include "util/paths.h"


namespace kestrune {

namespace {

// The scrambled text is counted in 16-bit signed integers.
constexpr qsizetype MaxScrambleLength = 32767;

// The key is read from the store on each call, so a stored ScrambleKey replaces the default for
// both recording and reading back.
QString scrambleKey(SettingsStore &settings)
{
    return settings.read(SettingKey::ScrambleKey, QLatin1String(DefaultScrambleKey));
}

// Both directions share this walk, and the length and empty-key checks throw before any byte is
// combined.
template<typename Combine>
QByteArray walk(const QByteArray &bytes, const QByteArray &keyBytes, Combine combine)
{
    if (bytes.size() > MaxScrambleLength)
        throw AppError(ErrorNumber::Overflow, QStringLiteral("Overflow"));
    if (keyBytes.isEmpty())
        throw AppError(ErrorNumber::InvalidCall, QStringLiteral("The scrambling key is empty"));
    QByteArray result;
    result.reserve(bytes.size());
    qsizetype k = 0;
    for (const char byte : bytes) {
        const int t = static_cast<unsigned char>(byte);
        const int c = static_cast<unsigned char>(keyBytes.at(k));
        // The key repeats: with a three-byte key, the fourth text byte pairs with the first key
        // byte again.
        k = (k + 1) % keyBytes.size();
        result.append(static_cast<char>(combine(t, c)));
    }
    return result;
}

} // namespace

QByteArray scrambleBytes(const QByteArray &text, const QByteArray &key)
{
    return walk(text, key, [](int t, int c) {
        const int v = t + c;
        // Worked case: t=200 and c=100 give 300, which is stored as 45; a sum of 255 or less is
        // kept as it is.
        return v > 255 ? v - 255 : v;
    });
}

QByteArray unscrambleBytes(const QByteArray &text, const QByteArray &key)
{
    return walk(text, key, [](int t, int c) {
        const int v = t - c;
        // Undoes the sum: 45 - 100 = -55, and adding 255 gives 200 again.
        return v < 1 ? v + 255 : v;
    });
}

// Paths travel as their narrow bytes (the ANSI code page on Windows, UTF-8 elsewhere), so a
// store written before keeps working and, on POSIX, any path round-trips; the scrambled bytes
// are kept one character per byte.
QString scrambleText(const QString &text, const QString &key)
{
    // Latin-1 turns each scrambled byte into one character of the same value, and unscrambleText's
    // toLatin1 turns it back into that byte.
    return QString::fromLatin1(scrambleBytes(toNarrowText(text), toNarrowText(key)));
}

QString unscrambleText(const QString &text, const QString &key)
{
    return fromNarrowText(unscrambleBytes(text.toLatin1(), toNarrowText(key)));
}

void recordSampleFiles(Platform &platform, SettingsStore &settings)
{
    const QString samplesFolder = platform.programFolderItem(QStringLiteral("Samples"));
    QStringList paths;
    for (const QString &name : sortedNaturally(listMatchingFiles(samplesFolder, QStringLiteral("*.*"))))
        paths.append(samplesFolder + pathSeparator() + name);
    settings.write(SettingKey::Snapshot, scrambleText(paths.join(QLatin1Char('|')), scrambleKey(settings)));
}

bool isInFileList(const QStringList &listed, const QString &path)
{
    return listed.contains(path, Qt::CaseSensitive);
}

QStringList sampleFilesToAdd(SettingsStore &settings, const QStringList &listed)
{
    const QString stored = settings.read(SettingKey::Snapshot, QStringLiteral("False"));
    const QString text = unscrambleText(stored, scrambleKey(settings));
    QStringList toAdd;
    if (text.isEmpty())
        return toAdd;
    // Each path added here joins the known list, so a path recorded twice is offered only once.
    QStringList known = listed;
    for (const QString &path : text.split(QLatin1Char('|'))) {
        if (fileExists(path) && !isInFileList(known, path)) {
            toAdd.append(path);
            known.append(path);
        }
    }
    return toAdd;
}

} // namespace kestrune
