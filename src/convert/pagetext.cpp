#include "convert/pagetext.h"

#include "core/apperror.h"
#include "nconvert/protocol.h"

#include <QDir>
#include <QFile>

namespace kestrune {

namespace {

// XML 1.0 holds tab, line ends and the printable characters; recognised text never needs others.
bool fitsDocument(char32_t c)
{
    return c == U'\t' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

QString documentText(const QString &line)
{
    QString text;
    for (const char32_t c : line.toUcs4()) {
        if (fitsDocument(c))
            text += QString::fromUcs4(&c, 1);
    }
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
    const QString pageWord = QString::fromLatin1(protocol::WordLayoutPageWord);
    const QString lineWord = QString::fromLatin1(protocol::WordLayoutLineWord);
    const QString wordWord = QString::fromLatin1(protocol::WordLayoutWordWord);
    PageWords words;
    bool sized = false;
    QList<int> values;
    for (const QString &line : fileLines(path)) {
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char(' '));
        bool understood = false;
        if (!sized) {
            understood = fields.first() == pageWord && readTaggedNumbers(fields, 2, values) && values[0] > 0 && values[1] > 0;
            if (understood) {
                words.width = values[0];
                words.height = values[1];
                sized = true;
            }
        } else if (fields.first() == lineWord && readTaggedNumbers(fields, 7, values)) {
            understood = true;
            words.lines.append({{values[0], values[1], values[2], values[3]}, values[4], values[5], values[6], {}});
        } else if (fields.first() == wordWord && !words.lines.isEmpty() && readTaggedNumbers(fields, 4, values)) {
            understood = true;
            const QString text = documentText(line.section(QLatin1Char(' '), 5));
            if (!text.isEmpty())
                words.lines.last().words.append({{values[0], values[1], values[2], values[3]}, text});
        }
        if (!understood)
            throw AppError(ErrorNumber::PathFileAccess,
                           QStringLiteral("Cannot read the recognised words %1: the converter wrote a line it does not know")
                               .arg(QDir::toNativeSeparators(path)));
    }
    if (!sized)
        throw AppError(ErrorNumber::PathFileAccess, QStringLiteral("Cannot read the recognised words %1: the file is empty")
                                                        .arg(QDir::toNativeSeparators(path)));
    words.lines.removeIf([](const PageWordLine &line) { return line.words.isEmpty(); });
    return words;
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
