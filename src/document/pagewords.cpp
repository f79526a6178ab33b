/*
 * Turns a page's recognised words into text lines and back. The first line is the page tag with
 * width and height. Each text line follows as the line tag with seven numbers: box, baseline ends
 * and height. After it come its words, each as the word tag with four box numbers and the word's
 * text. pageWordsOfLines reads the lines in that order and needs the page line first and a line
 * before any word; any other line makes the whole read give none.
 */
#include "document/pagewords.h"

#include "nconvert/protocol.h"

namespace kestrune {

namespace {

// The words of the converter's word layout, so that what it writes reads as what the writer keeps.
const QString PageTag = QString::fromLatin1(protocol::WordLayoutPageWord);
const QString LineTag = QString::fromLatin1(protocol::WordLayoutLineWord);
const QString WordTag = QString::fromLatin1(protocol::WordLayoutWordWord);

// Joins the values with single blanks, so {300, 400} gives "300 400".
QString numbers(std::initializer_list<int> values)
{
    QStringList texts;
    for (int value : values)
        texts << QString::number(value);
    return texts.join(QLatin1Char(' '));
}

// The count numbers after the tag at the start of fields; false when any is missing.
bool readTaggedNumbers(const QStringList &fields, qsizetype count, QList<int> &values)
{
    // Fields past count are left alone, so a word's text may follow its four numbers.
    if (fields.size() < count + 1)
        return false;
    values.clear();
    for (qsizetype i = 1; i <= count; ++i) {
        bool ok = false;
        values << fields.at(i).toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

QStringList pageWordsLines(const PageWords &words)
{
    // The page line must come first: pageWordsOfLines reads only index 0 as the page.
    QStringList lines{PageTag + u' ' + numbers({words.width, words.height})};
    for (const PageWordLine &line : words.lines) {
        const PixelRect &b = line.box;
        lines << LineTag + u' '
                + numbers({b.left, b.top, b.right, b.bottom, line.baselineLeft, line.baselineRight, line.height});
        for (const PageWord &word : line.words) {
            const PixelRect &w = word.box;
            lines << WordTag + u' ' + numbers({w.left, w.top, w.right, w.bottom}) + u' ' + word.text;
        }
    }
    return lines;
}

std::optional<PageWords> pageWordsOfLines(const QStringList &lines)
{
    PageWords words;
    QList<int> values;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const QStringList fields = line.split(QLatin1Char(' '));
        // split gives at least one field, so an empty line yields an empty tag and fails the
        // checks below.
        const QString &tag = fields.first();
        if (i == 0) {
            if (tag != PageTag || !readTaggedNumbers(fields, 2, values))
                return std::nullopt;
            words.width = values[0];
            words.height = values[1];
        } else if (tag == LineTag && readTaggedNumbers(fields, 7, values)) {
            // A line starts with no words; the word lines after it fill it in.
            words.lines.append({{values[0], values[1], values[2], values[3]}, values[4], values[5], values[6], {}});
        } else if (tag == WordTag && !words.lines.isEmpty() && readTaggedNumbers(fields, 4, values) && fields.size() > 5) {
            // The text is the rest of the line, blanks inside it included.
            const QString text = line.section(QLatin1Char(' '), 5);
            // A word always joins the most recent line, which the check above requires to exist.
            words.lines.last().words.append({{values[0], values[1], values[2], values[3]}, text});
        } else {
            return std::nullopt;
        }
    }
    // No lines at all give none rather than an empty page.
    if (lines.isEmpty())
        return std::nullopt;
    return words;
}

} // namespace kestrune
