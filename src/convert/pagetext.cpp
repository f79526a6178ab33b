/*
 * Turns the converter's recognised-text files into text a document can hold. Both readers go
 * through fileLines, which reads the whole file as UTF-8 and splits it at line feeds, and
 * documentText, which drops each character outside XML 1.0's set and collapses whitespace.
 * readPageText keeps each nonempty line as a paragraph. readPageWords parses the lines with
 * pageWordsOfLines, cleans each word's text, and then removes words and lines left empty.
 */
#include "convert/pagetext.h"

#include "core/apperror.h"

#include <QDir>
#include <QFile>

namespace kestrune {

namespace {

// XML 1.0 holds tab, line ends and the printable characters; recognised text never needs others.
bool fitsDocument(char32_t c)
{
    // Line feed and carriage return fail this test, so a carriage return left at a line's end by a
    // CRLF file is dropped, not kept.
    return c == U'\t' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

QString documentText(const QString &line)
{
    QString text;
    for (const char32_t c : line.toUcs4()) {
        if (fitsDocument(c))
            text += QString::fromUcs4(&c, 1);
    }
    // simplified trims both ends and turns each run of whitespace into one space, so "  a\t b "
    // gives "a b".
    return text.simplified();
}

QStringList fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(ErrorNumber::PathFileAccess, QStringLiteral("Cannot read the recognised text %1: %2")
                                                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

} // namespace

PageWords readPageWords(const QString &path)
{
    QStringList lines = fileLines(path);
    // split leaves an empty string after a final '\n'; blank lines go before parsing, so a file of
    // blank lines only counts as empty.
    lines.removeAll(QString());
    if (lines.isEmpty())
        throw AppError(ErrorNumber::PathFileAccess, QStringLiteral("Cannot read the recognised words %1: the file is empty")
                                                        .arg(QDir::toNativeSeparators(path)));
    std::optional<PageWords> words = pageWordsOfLines(lines);
    if (!words || words->width <= 0 || words->height <= 0)
        throw AppError(ErrorNumber::PathFileAccess,
                       QStringLiteral("Cannot read the recognised words %1: the converter wrote a line it does not know")
                           .arg(QDir::toNativeSeparators(path)));
    for (PageWordLine &line : words->lines) {
        for (PageWord &word : line.words)
            word.text = documentText(word.text);
        line.words.removeIf([](const PageWord &word) { return word.text.isEmpty(); });
    }
    words->lines.removeIf([](const PageWordLine &line) { return line.words.isEmpty(); });
    return *words;
}

QStringList readPageText(const QString &path)
{
    QStringList paragraphs;
    for (const QString &line : fileLines(path)) {
        const QString paragraph = documentText(line);
        if (!paragraph.isEmpty())
            paragraphs.append(paragraph);
    }
    return paragraphs;
}

} // namespace kestrune
