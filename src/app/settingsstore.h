#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace kestrune {

// Every key the program keeps; the names are in one table so a misspelt key cannot compile.
enum class SettingKey {
    Option1, Option2, Option3, Option4, Option5, Option6,
    Text1, LastFolderDot, Extension, LastFolder, Snapshot, ScrambleKey,
};

QString settingKeyName(SettingKey key);

// The per-user store of named text values (application "Marrowfen", section "Kestrune").
// A key that was never written reads as the caller's default. A store that cannot be read or
// written throws AppError, which surfaces in the procedure that used it.
class SettingsStore
{
public:
    // The user's store: the native registry on Windows, an INI file in the configuration folder elsewhere.
    SettingsStore();
    // A store kept in the given INI file (tests).
    explicit SettingsStore(const QString &iniPath);
    ~SettingsStore();

    QString read(SettingKey key, const QString &defaultValue) const;
    void write(SettingKey key, const QString &value);
    bool contains(SettingKey key) const;

    QString fileName() const;

private:
    void checkStatus(const char *action) const;

    std::unique_ptr<QSettings> m_settings;
};

// Converts an option button's stored text: "True"/"False" in any letter case, or a number
// (true when not 0). Anything else throws AppError 13 (type mismatch).
bool optionTextToBool(const QString &text);
QString boolToOptionText(bool value);

// The default value of the scrambling key for the sample list.
inline constexpr char DefaultScrambleKey[] = "tarnwick";

} // namespace kestrune
