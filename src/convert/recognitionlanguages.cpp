#include "convert/recognitionlanguages.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace kestrune {

namespace {

const QString DataSuffix = QStringLiteral(".traineddata");

// Debian names a language's package after it, in lower case with dashes: chi_sim in tesseract-ocr-chi-sim.
QString packageName(const QString &language)
{
    return QStringLiteral("tesseract-ocr-") + language.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString listed(const QStringList &items)
{
    if (items.size() == 1)
        return items.first();
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

} // namespace

QString languageDataFolder()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    return prefix.isEmpty() ? QStringLiteral(KESTRUNE_TESSDATA_DIR) : prefix;
}

QStringList installedLanguages(const QString &folder)
{
    QStringList languages;
    const QStringList files = QDir(folder).entryList({QStringLiteral("*") + DataSuffix}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &file : files) {
        const QString language = file.chopped(DataSuffix.size());
        if (language != QStringLiteral("osd") && language != QStringLiteral("equ"))
            languages.append(language);
    }
    return languages;
}

QString languageProblem(const QString &language, const QString &folder)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QStringList parts = language.split(QLatin1Char('+'));
    QStringList missing;
    for (const QString &part : parts) {
        if (!name.match(part).hasMatch())
            return QStringLiteral("\"%1\" is not a text recognition language: give one such as eng, or several such as deu+eng")
                .arg(language);
        if (!QFileInfo(QDir(folder).filePath(part + DataSuffix)).isReadable() && !missing.contains(part))
            missing.append(part);
    }
    if (missing.isEmpty())
        return {};
    QStringList quoted;
    QStringList packages;
    for (const QString &part : missing) {
        quoted.append(QStringLiteral("\"%1\"").arg(part));
        packages.append(packageName(part));
    }
    return missing.size() == 1
        ? QStringLiteral("The text recognition language %1 is not installed: install the Debian package %2.")
              .arg(quoted.first(), packages.first())
        : QStringLiteral("The text recognition languages %1 are not installed: install the Debian packages %2.")
              .arg(listed(quoted), listed(packages));
}

} // namespace kestrune
