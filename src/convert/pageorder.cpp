/*
 * Sorts page image names by the first run of digits in each, compared as integers, with plain
 * string order breaking ties. Names without digits count as 0 and come first.
 */
#include "convert/pageorder.h"

#include <QRegularExpression>

#include <algorithm>

namespace kestrune {

QStringList pagesInNumberOrder(QStringList names)
{
    static const QRegularExpression number(QStringLiteral("(\\d+)"));
    const auto pageNumber = [](const QString &name) {
        const QRegularExpressionMatch match = number.match(name);
        return match.hasMatch() ? match.captured(1).toULongLong() : 0ULL;
    };
    std::stable_sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const auto na = pageNumber(a);
        const auto nb = pageNumber(b);
        return na != nb ? na < nb : a < b;
    });
    return names;
}

} // namespace kestrune
