#include "app/settingsstore.h"

#include "core/apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <memory>
#include <optional>

namespace kestrune {

namespace {

constexpr char Section[] = "Kestrune";

QString qualifiedName(SettingKey key)
{
    return QLatin1String(Section) + QLatin1Char('/') + settingKeyName(key);
}

// Values are kept as text; a hand-edited file may hold a list, which reads as its joined text.
std::optional<QString> textOf(const QVariant &value)
{
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

// Something at the store's name that is neither a file nor a folder (a named pipe, a device, a
// socket): opening it could wait for ever for a writer, or read what is no store at all.
bool isSpecialFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir();
}

} // namespace

QString settingKeyName(SettingKey key)
{
    switch (key) {
    case SettingKey::CombineFiles: return QStringLiteral("Option1");
    case SettingKey::SeparateFiles: return QStringLiteral("Option2");
    case SettingKey::KeepPictureSize: return QStringLiteral("Option3");
    case SettingKey::AutosizePictures: return QStringLiteral("Option4");
    case SettingKey::SaveToFolder: return QStringLiteral("Option5");
    case SettingKey::SaveBesideOriginal: return QStringLiteral("Option6");
    case SettingKey::OutputFolder: return QStringLiteral("Text1");
    case SettingKey::LastFolderDot: return QStringLiteral("LastFolderDot");
    case SettingKey::Extension: return QStringLiteral("Extension");
    case SettingKey::LastFolder: return QStringLiteral("LastFolder");
    case SettingKey::Snapshot: return QStringLiteral("Snapshot");
    case SettingKey::ScrambleKey: return QStringLiteral("ScrambleKey");
    case SettingKey::BilevelPages: return QStringLiteral("BilevelPages");
    case SettingKey::RecogniseText: return QStringLiteral("RecogniseText");
    case SettingKey::RecognisedTextPlacement: return QStringLiteral("RecognisedTextPlacement");
    case SettingKey::WindowLeft: return QStringLiteral("WindowLeft");
    case SettingKey::WindowTop: return QStringLiteral("WindowTop");
    case SettingKey::WindowWidth: return QStringLiteral("WindowWidth");
    case SettingKey::WindowHeight: return QStringLiteral("WindowHeight");
    }
    Q_UNREACHABLE();
}

// One access to the store: a QSettings made for it alone. QSettings keeps the status of its
// first failure for its whole life, so a shared one would fail every later access as well.
class StoreAccess
{
public:
    explicit StoreAccess(const QString &path) : m_path(path) {}

    // Made on first use, after checkReadable: QSettings reads its file as it is made.
    QSettings &settings()
    {
        if (!m_settings)
            m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
        return *m_settings;
    }

    // Throws when the store cannot be read. A file with lines that cannot be parsed still counts
    // as read: QSettings keeps every line it understood, and the next write stores the file in
    // good form again. QSettings shares one parsed copy of a file among all its objects, so
    // whether the file itself can still be read is asked of the file.
    void checkReadable(const char *action)
    {
        const QFileInfo info(m_path);
        if (!info.exists())
            return;
        QFile file(m_path);
        if (info.isDir() || isSpecialFile(m_path) || !file.open(QIODevice::ReadOnly))
            throw failure(action);
    }

    AppError failure(const char *action) const
    {
        const QString reason = QFileInfo(m_path).isDir() ? QStringLiteral("a folder has its name")
            : isSpecialFile(m_path)                      ? QStringLiteral("it is not a regular file")
                                                         : QStringLiteral("permission denied");
        return AppError(ErrorNumber::PermissionDenied, QStringLiteral("Cannot %1 the settings store %2: %3")
                                                           .arg(QLatin1String(action),
                                                                QDir::toNativeSeparators(m_path), reason));
    }

private:
    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};

SettingsStore::SettingsStore()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    m_path = folder + QStringLiteral("/Marrowfen/Kestrune.ini");
}

SettingsStore::SettingsStore(const QString &iniPath) : m_path(iniPath) {}

const SettingsStore::Values &SettingsStore::values() const
{
    if (m_values)
        return *m_values;
    const QFileInfo info(m_path);
    if (isSpecialFile(m_path)) {
        m_values.emplace();
        m_refused = true;
        throw AppError(ErrorNumber::PermissionDenied,
                       QStringLiteral("The settings store %1 is not a regular file (a pipe, a device or a socket has "
                                      "its name); it was not read, and the choices made now are not kept. Remove "
                                      "it to store them again.")
                           .arg(QDir::toNativeSeparators(m_path)));
    }
    if (info.isFile() && info.size() > MaxFileBytes) {
        m_values.emplace();
        m_refused = true;
        throw AppError(ErrorNumber::PermissionDenied,
                       QStringLiteral("The settings store %1 is too large to be the program's own (%2 MB); it was "
                                      "not read, and the choices made now are not kept. Remove the file to "
                                      "store them again.")
                           .arg(QDir::toNativeSeparators(m_path))
                           .arg(info.size() >> 20));
    }
    StoreAccess access(m_path);
    access.checkReadable("read");
    QSettings &settings = access.settings();
    Values loaded;
    settings.beginGroup(QLatin1String(Section));
    for (const QString &key : settings.childKeys()) {
        if (const std::optional<QString> text = textOf(settings.value(key)))
            loaded.insert(key, *text);
    }
    m_values = std::move(loaded);
    return *m_values;
}

QString SettingsStore::read(SettingKey key, const QString &defaultValue) const
{
    return values().value(settingKeyName(key), defaultValue);
}

bool SettingsStore::contains(SettingKey key) const
{
    return values().contains(settingKeyName(key));
}

// What the store itself holds now, read past the copy in memory.
QString SettingsStore::storedValue(SettingKey key) const
{
    StoreAccess access(m_path);
    access.checkReadable("read");
    return textOf(access.settings().value(qualifiedName(key))).value_or(QString());
}

void SettingsStore::write(SettingKey key, const QString &value)
{
    if (m_refused) {
        m_values->insert(settingKeyName(key), value);
        return;
    }
    StoreAccess access(m_path);
    // A store that cannot be read would be written back holding this one key: everything else
    // in it would be lost.
    access.checkReadable("write");
    QSettings &settings = access.settings();
    const std::optional<QString> earlier = textOf(settings.value(qualifiedName(key)));
    if (earlier == value) {
        if (m_values)
            m_values->insert(settingKeyName(key), value);
        return;
    }
    settings.setValue(qualifiedName(key), value);
    settings.sync();
    // Only a write that did not reach the store is an access error; a file QSettings had to
    // clean up while writing it comes back as a format error.
    if (settings.status() != QSettings::AccessError) {
        if (m_values)
            m_values->insert(settingKeyName(key), value);
        return;
    }
    // QSettings keeps a file's unwritten changes for the rest of the process, where every later
    // read would see them: the earlier value is put back, so reads show what the store holds.
    if (earlier)
        settings.setValue(qualifiedName(key), *earlier);
    else
        settings.remove(qualifiedName(key));
    throw access.failure("write");
}

void SettingsStore::writeOptionPair(SettingKey first, bool firstSelected, SettingKey second, bool secondSelected)
{
    if (m_refused) {
        write(first, boolToOptionText(firstSelected));
        write(second, boolToOptionText(secondSelected));
        return;
    }
    std::optional<QString> earlierFirst;
    std::optional<QString> earlierSecond;
    {
        StoreAccess access(m_path);
        access.checkReadable("write");
        earlierFirst = textOf(access.settings().value(qualifiedName(first)));
        earlierSecond = textOf(access.settings().value(qualifiedName(second)));
    }
    // Between the two writes the store holds one key changed: clearing first means that
    // moment never shows both selected.
    const auto writePair = [this](SettingKey a, const QString &aText, SettingKey b, const QString &bText) {
        write(a, aText);
        write(b, bText);
    };
    try {
        if (firstSelected)
            writePair(second, boolToOptionText(secondSelected), first, boolToOptionText(true));
        else
            writePair(first, boolToOptionText(false), second, boolToOptionText(secondSelected));
        if (storedValue(first) != boolToOptionText(firstSelected)
            || storedValue(second) != boolToOptionText(secondSelected))
            throw StoreAccess(m_path).failure("write");
    } catch (const AppError &) {
        // Put back what was there, again clearing before selecting; keys that were missing stay
        // as they are now, since keys are never removed.
        try {
            const bool firstWasSelected =
                earlierFirst && earlierFirst->trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            if (firstWasSelected && earlierSecond)
                write(second, *earlierSecond);
            if (earlierFirst)
                write(first, *earlierFirst);
            if (!firstWasSelected && earlierSecond)
                write(second, *earlierSecond);
        } catch (const AppError &) {
            // The store could not take the earlier pair either; the one report covers both.
        }
        throw;
    }
}

BilevelFormat SettingsStore::bilevelPages() const
{
    // A value the program does not know keeps the default.
    return parseBilevelFormat(read(SettingKey::BilevelPages, bilevelFormatName(DefaultBilevelPages)))
        .value_or(DefaultBilevelPages);
}

void SettingsStore::setBilevelPages(BilevelFormat format)
{
    write(SettingKey::BilevelPages, bilevelFormatName(format));
}

QString SettingsStore::recogniseText() const
{
    const QString value = read(SettingKey::RecogniseText, RecogniseTextOff).trimmed();
    return value.compare(RecogniseTextOff, Qt::CaseInsensitive) == 0 ? QString() : value;
}

void SettingsStore::setRecogniseText(const QString &language)
{
    write(SettingKey::RecogniseText, language.isEmpty() ? RecogniseTextOff : language);
}

TextPlacement SettingsStore::recognisedTextPlacement() const
{
    // A value the program does not know keeps the default.
    return parseTextPlacement(read(SettingKey::RecognisedTextPlacement, textPlacementName(DefaultTextPlacement)))
        .value_or(DefaultTextPlacement);
}

void SettingsStore::setRecognisedTextPlacement(TextPlacement placement)
{
    write(SettingKey::RecognisedTextPlacement, textPlacementName(placement));
}

std::optional<QRect> SettingsStore::windowGeometry() const
{
    int values[4] = {};
    const SettingKey keys[4] = {SettingKey::WindowLeft, SettingKey::WindowTop, SettingKey::WindowWidth,
                                SettingKey::WindowHeight};
    for (int i = 0; i < 4; ++i) {
        bool isNumber = false;
        values[i] = read(keys[i], QString()).trimmed().toInt(&isNumber);
        if (!isNumber)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

void SettingsStore::setWindowGeometry(const QRect &geometry)
{
    write(SettingKey::WindowLeft, QString::number(geometry.left()));
    write(SettingKey::WindowTop, QString::number(geometry.top()));
    write(SettingKey::WindowWidth, QString::number(geometry.width()));
    write(SettingKey::WindowHeight, QString::number(geometry.height()));
}

bool optionTextToBool(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const double number = trimmed.toDouble(&isNumber);
    if (isNumber)
        return number != 0.0;
    throw AppError(ErrorNumber::TypeMismatch, QStringLiteral("Type mismatch"));
}

QString boolToOptionText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace kestrune
