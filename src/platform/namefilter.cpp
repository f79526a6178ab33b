/*
 * Makes file-dialog name filters match regardless of letter case by turning each cased letter into
 * a bracket class holding both cases.
 */
#include "platform/namefilter.h"

#include <QStringList>

namespace kestrune {

QString anyCasePattern(const QString &pattern)
{
    QString result;
    bool inBracket = false;
    for (const QChar c : pattern) {
        if (inBracket) {
            result.append(c);
            // Text inside brackets is copied unchanged until the closing ']'.
            inBracket = c != QLatin1Char(']');
            continue;
        }
        if (c == QLatin1Char('[')) {
            inBracket = true;
            result.append(c);
            continue;
        }
        const QChar lower = c.toLower();
        const QChar upper = c.toUpper();
        // Characters without case, such as '*' or '.', stay as they are; "*.tif" becomes
        // "*.[tT][iI][fF]".
        if (lower == upper) {
            result.append(c);
            continue;
        }
        result.append(QLatin1Char('[')).append(lower).append(upper).append(QLatin1Char(']'));
    }
    return result;
}

QString anyCaseNameFilter(const QString &filter)
{
    // The last parentheses hold the patterns, as in "TIFF (*.tif *.tiff)".
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    // A filter without a pattern list is a list of patterns itself.
    const bool hasList = open >= 0 && close > open;
    const QString patterns = hasList ? filter.mid(open + 1, close - open - 1) : filter;
    QStringList converted;
    for (const QString &pattern : patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        converted << anyCasePattern(pattern);
    // Without a list, the whole filter serves as both label and patterns: "*.tif" gives "*.tif
    // (*.[tT][iI][fF])".
    return filter.trimmed() + QStringLiteral(" (") + converted.join(QLatin1Char(' ')) + QLatin1Char(')');
}

} // namespace kestrune
