/*
 * Answers questions about Tesseract's language data: where it lies, which languages are installed,
 * what is wrong with a language string, and which BCP 47 tag a document should carry for it. All
 * of them work from the names of files ending in .traineddata in the data folder. A language
 * string is such names joined by '+'.
 */
#include "convert/recognitionlanguages.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace kestrune {

namespace {

const QString DataSuffix = QStringLiteral(".traineddata");

// Debian names a language's package after it, in lower case with dashes: chi_sim in tesseract-ocr-chi-sim.
QString packageName(const QString &language)
{
    // "chi_sim" gives "tesseract-ocr-chi-sim".
    return QStringLiteral("tesseract-ocr-") + language.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

QString listed(const QStringList &items)
{
    // Commas with a final "and": {a, b, c} gives "a, b and c" and {a, b} gives "a and b".
    if (items.size() == 1)
        return items.first();
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

} // namespace

QString languageDataFolder()
{
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    // An empty TESSDATA_PREFIX counts as unset, falling back on the folder fixed at build time by
    // KESTRUNE_TESSDATA_DIR.
    return prefix.isEmpty() ? QStringLiteral(KESTRUNE_TESSDATA_DIR) : prefix;
}

QStringList installedLanguages(const QString &folder)
{
    QStringList languages;
    // Only readable files are listed, sorted by name; chopping the suffix turns "eng.traineddata"
    // into "eng".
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
    // Each part must be letters, digits and underscores only. The first part that fails rejects
    // the whole string before any file is checked; an empty part, as in "eng+", fails too.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_]+$"));
    const QStringList parts = language.split(QLatin1Char('+'));
    QStringList missing;
    for (const QString &part : parts) {
        if (!name.match(part).hasMatch())
            return QStringLiteral("\"%1\" is not a text recognition language: give one such as eng, or several such as deu+eng")
                .arg(language);
        // A missing language is named once however often it appears: in "eng+xyz+xyz" with xyz
        // missing, xyz is listed a single time.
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

QString languageTag(const QString &tesseractLanguage)
{
    // Tesseract's names (ISO 639-2/T, with a script or variant after "_") and the tag whose
    // proofing tools a word processor has: the language's home region, where one is usual.
    static const QHash<QString, QString> tags{
        {"afr", "af-ZA"}, {"ara", "ar-SA"}, {"bel", "be-BY"}, {"ben", "bn-IN"}, {"bul", "bg-BG"},
        {"cat", "ca-ES"}, {"ces", "cs-CZ"}, {"chi_sim", "zh-CN"}, {"chi_tra", "zh-TW"}, {"cym", "cy-GB"},
        {"dan", "da-DK"}, {"deu", "de-DE"}, {"deu_latf", "de-DE"}, {"ell", "el-GR"}, {"eng", "en-US"},
        {"est", "et-EE"}, {"eus", "eu-ES"}, {"fas", "fa-IR"}, {"fin", "fi-FI"}, {"fra", "fr-FR"},
        {"frk", "de-DE"}, {"gle", "ga-IE"}, {"glg", "gl-ES"}, {"heb", "he-IL"}, {"hin", "hi-IN"},
        {"hrv", "hr-HR"}, {"hun", "hu-HU"}, {"ind", "id-ID"}, {"isl", "is-IS"}, {"ita", "it-IT"},
        {"jpn", "ja-JP"}, {"kor", "ko-KR"}, {"lav", "lv-LV"}, {"lit", "lt-LT"}, {"nld", "nl-NL"},
        {"nor", "nb-NO"}, {"pol", "pl-PL"}, {"por", "pt-PT"}, {"ron", "ro-RO"}, {"rus", "ru-RU"},
        {"slk", "sk-SK"}, {"slv", "sl-SI"}, {"spa", "es-ES"}, {"sqi", "sq-AL"}, {"srp", "sr-Cyrl-RS"},
        {"srp_latn", "sr-Latn-RS"}, {"swe", "sv-SE"}, {"tha", "th-TH"}, {"tur", "tr-TR"}, {"ukr", "uk-UA"},
        {"vie", "vi-VN"}};
    // Only the first language counts, so "deu+eng" is looked up as "deu"; a "/" marks a script
    // name such as "script/Latin", which gets no tag.
    const QString first = tesseractLanguage.section(QLatin1Char('+'), 0, 0);
    if (first.isEmpty() || first.contains(QLatin1Char('/')))
        return {};
    const auto known = tags.constFind(first);
    if (known != tags.constEnd())
        return known.value();
    // BCP 47 takes an ISO 639 three-letter code where no two-letter one exists.
    const QString base = first.section(QLatin1Char('_'), 0, 0);
    return base.size() == 3 ? base : QString();
}

} // namespace kestrune
