#include "app/settingsstore.h"

#include "core/apperror.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace kestrune {

namespace {
constexpr char Section[] = "Kestrune";
}

QString settingKeyName(SettingKey key)
{
    switch (key) {
    case SettingKey::Option1: return QStringLiteral("Option1");
    case SettingKey::Option2: return QStringLiteral("Option2");
    case SettingKey::Option3: return QStringLiteral("Option3");
    case SettingKey::Option4: return QStringLiteral("Option4");
    case SettingKey::Option5: return QStringLiteral("Option5");
    case SettingKey::Option6: return QStringLiteral("Option6");
    case SettingKey::Text1: return QStringLiteral("Text1");
    case SettingKey::LastFolderDot: return QStringLiteral("LastFolderDot");
    case SettingKey::Extension: return QStringLiteral("Extension");
    case SettingKey::LastFolder: return QStringLiteral("LastFolder");
    case SettingKey::Snapshot: return QStringLiteral("Snapshot");
    case SettingKey::ScrambleKey: return QStringLiteral("ScrambleKey");
    }
    Q_UNREACHABLE();
}

SettingsStore::SettingsStore()
{
#ifdef Q_OS_WIN
    // The store the program has always used, so existing users keep their choices.
    m_settings = std::make_unique<QSettings>(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Marrowfen"),
        QSettings::NativeFormat);
#else
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    m_settings = std::make_unique<QSettings>(folder + QStringLiteral("/Marrowfen/Kestrune.ini"),
                                             QSettings::IniFormat);
#endif
}

SettingsStore::SettingsStore(const QString &iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat))
{
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::fileName() const { return m_settings->fileName(); }

QString SettingsStore::read(SettingKey key, const QString &defaultValue) const
{
    checkStatus("read");
    const QString name = QLatin1String(Section) + QLatin1Char('/') + settingKeyName(key);
    const QVariant value = m_settings->value(name);
    if (!value.isValid())
        return defaultValue;
    // Values are kept as text; a hand-edited file may hold a list, which reads as its joined text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool SettingsStore::contains(SettingKey key) const
{
    checkStatus("read");
    return m_settings->contains(QLatin1String(Section) + QLatin1Char('/') + settingKeyName(key));
}

void SettingsStore::write(SettingKey key, const QString &value)
{
    m_settings->setValue(QLatin1String(Section) + QLatin1Char('/') + settingKeyName(key), value);
    m_settings->sync();
    checkStatus("write");
}

void SettingsStore::checkStatus(const char *action) const
{
    switch (m_settings->status()) {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        throw AppError(ErrorNumber::PermissionDenied,
                       QStringLiteral("Cannot %1 the settings store %2: permission denied")
                           .arg(QLatin1String(action), QDir::toNativeSeparators(fileName())));
    case QSettings::FormatError:
        throw AppError(ErrorNumber::PathFileAccess,
                       QStringLiteral("Cannot %1 the settings store %2: the file is damaged")
                           .arg(QLatin1String(action), QDir::toNativeSeparators(fileName())));
    }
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
