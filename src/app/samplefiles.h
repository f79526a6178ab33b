#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

class Platform;
class SettingsStore;

// Scrambles narrow text with a key: each byte plus the key byte, wrapped into 1..255 (255 is
// subtracted, not 256). Throws AppError 6 (overflow) for more than 32767 bytes.
QByteArray scrambleBytes(const QByteArray &text, const QByteArray &key);
// The inverse of scrambleBytes for every text whose bytes lie in 1..255.
QByteArray unscrambleBytes(const QByteArray &text, const QByteArray &key);

// The scrambled form of a text: its narrow bytes scrambled, one character per byte.
QString scrambleText(const QString &text, const QString &key);
// The text whose scrambled form is given.
QString unscrambleText(const QString &text, const QString &key);

// Records the files of the Samples folder beside the program in the setting "Snapshot".
void recordSampleFiles(Platform &platform, SettingsStore &settings);

// The recorded sample paths that still exist and are not listed yet, in recorded order.
QStringList sampleFilesToAdd(SettingsStore &settings, const QStringList &listed);

// True when some item's text equals the path exactly (letter case counts).
bool isInFileList(const QStringList &listed, const QString &path);

} // namespace kestrune
