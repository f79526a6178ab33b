#pragma once

#include "convert/bilevelformat.h"
#include "convert/textplacement.h"

#include <QHash>
#include <QRect>
#include <QString>

#include <optional>

namespace kestrune {

// Every key the program keeps; the names are in one table so a misspelt key cannot compile.
enum class SettingKey {
    CombineFiles, SeparateFiles, KeepPictureSize, AutosizePictures, SaveToFolder, SaveBesideOriginal,
    OutputFolder, LastFolderDot, Extension, LastFolder, Snapshot, ScrambleKey, BilevelPages, RecogniseText,
    RecognisedTextPlacement, WindowLeft, WindowTop, WindowWidth, WindowHeight,
};

QString settingKeyName(SettingKey key);

// The per-user store of named text values (application "Marrowfen", section "Kestrune").
// A key that was never written reads as the caller's default. The store is read once, on the
// first read, and kept in memory; every write goes to the store at once. One failed access never
// spoils the next: a key that can be read is read (lines of the file that cannot be parsed are
// passed over), and a store that cannot be read or written throws AppError, which surfaces in the
// procedure that used it. A store file far larger than any this program writes, or one that is
// no regular file (a named pipe, which would hold the window waiting, a device, a socket), is not
// read at all: one AppError says so, and the session goes on with the defaults, kept in memory only.
class SettingsStore
{
public:
    // The user's store: an INI file in the configuration folder ($XDG_CONFIG_HOME/Marrowfen/Kestrune.ini).
    SettingsStore();
    // A store kept in the given INI file (tests).
    explicit SettingsStore(const QString &iniPath);

    QString read(SettingKey key, const QString &defaultValue) const;
    // Stores the text and checks that the store now holds it; a value the store already holds
    // is not written again.
    void write(SettingKey key, const QString &value);
    bool contains(SettingKey key) const;

    // Stores the selected states of an option pair. The key turning "False" is written first and
    // the pair is checked afterwards, so the store never holds both "True"; when a write fails,
    // the earlier pair is put back where possible and one AppError is thrown.
    void writeOptionPair(SettingKey first, bool firstSelected, SettingKey second, bool secondSelected);

    // How one-bit pages are stored in documents: "jpeg" (the default) or "png".
    BilevelFormat bilevelPages() const;
    void setBilevelPages(BilevelFormat format);

    // The language of the text recognised on each page ("eng", "deu+eng"); "" when it is off
    // (stored as "off", the default).
    QString recogniseText() const;
    void setRecogniseText(const QString &language);

    // Where recognised text goes: "after" each page's picture (the default) or "under" it.
    TextPlacement recognisedTextPlacement() const;
    void setRecognisedTextPlacement(TextPlacement placement);

    // The window's place and size as it was closed (client area, screen pixels); none when any
    // of its four keys is missing or not a number.
    std::optional<QRect> windowGeometry() const;
    void setWindowGeometry(const QRect &geometry);

    QString fileName() const { return m_path; }

    // Store files larger than this are refused: the program's own is a few hundred bytes, and
    // reading one of many megabytes would hold the window back for seconds.
    static constexpr qint64 MaxFileBytes = 1 << 20;

private:
    using Values = QHash<QString, QString>;
    const Values &values() const;
    QString storedValue(SettingKey key) const;

    QString m_path;
    mutable std::optional<Values> m_values;
    mutable bool m_refused = false;
};

// Converts an option button's stored text: "True"/"False" in any letter case, or a number
// (true when not 0). Anything else throws AppError 13 (type mismatch).
bool optionTextToBool(const QString &text);
QString boolToOptionText(bool value);

// The default value of the scrambling key for the sample list.
inline constexpr char DefaultScrambleKey[] = "tarnwick";
// The stored value of RecogniseText that turns recognition off, and its default.
inline const QString RecogniseTextOff = QStringLiteral("off");
// The default way of storing one-bit pages.
inline constexpr BilevelFormat DefaultBilevelPages = BilevelFormat::Jpeg;
inline constexpr TextPlacement DefaultTextPlacement = TextPlacement::AfterPage;

} // namespace kestrune
