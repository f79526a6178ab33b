#include "convert/pagetext.h"

#include "core/apperror.h"

#include <QDir>
#include <QFile>

namespace kestrune {

namespace {

// XML 1.0 holds tab, line ends and the printable characters; recognised text never needs others.
bool fitsDocument(char32_t c)
{
    return c == U'\t' || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

QStringList readPageText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(ErrorNumber::PathFileAccess, QStringLiteral("Cannot read the recognised text %1: %2")
                                                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    QStringList paragraphs;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QString paragraph;
        for (const char32_t c : line.toUcs4()) {
            if (fitsDocument(c))
                paragraph += QString::fromUcs4(&c, 1);
        }
        paragraph = paragraph.simplified();
        if (!paragraph.isEmpty())
            paragraphs.append(paragraph);
    }
    return paragraphs;
}

} // namespace kestrune
