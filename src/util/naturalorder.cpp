#include "util/naturalorder.h"

#include <algorithm>

namespace kestrune {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Compares the digit runs that start at i in a and at j in b by their values, and moves both
// positions past their runs. Runs of any length are compared without converting them to numbers.
int compareDigitRuns(const QString &a, qsizetype &i, const QString &b, qsizetype &j)
{
    const auto runEnd = [](const QString &s, qsizetype from) {
        while (from < s.size() && isAsciiDigit(s.at(from)))
            ++from;
        return from;
    };
    const auto skipZeros = [](const QString &s, qsizetype from, qsizetype end) {
        while (from < end && s.at(from) == QLatin1Char('0'))
            ++from;
        return from;
    };
    const qsizetype aEnd = runEnd(a, i);
    const qsizetype bEnd = runEnd(b, j);
    const qsizetype aStart = skipZeros(a, i, aEnd);
    const qsizetype bStart = skipZeros(b, j, bEnd);
    i = aEnd;
    j = bEnd;
    // Without leading zeros, the longer run is the larger number.
    if (aEnd - aStart != bEnd - bStart)
        return aEnd - aStart < bEnd - bStart ? -1 : 1;
    for (qsizetype k = 0; k < aEnd - aStart; ++k) {
        if (a.at(aStart + k) != b.at(bStart + k))
            return a.at(aStart + k) < b.at(bStart + k) ? -1 : 1;
    }
    return 0;
}

// The rule without the tie-break: negative, zero or positive. A digit run meeting a letter or
// sign sorts where its digits would, so the rule stays consistent for every mix of names.
int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a.at(i)) && isAsciiDigit(b.at(j))) {
            if (const int runs = compareDigitRuns(a, i, b, j))
                return runs;
            continue;
        }
        const char16_t x = a.at(i).toCaseFolded().unicode();
        const char16_t y = b.at(j).toCaseFolded().unicode();
        if (x != y)
            return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

bool naturalNameLess(const QString &a, const QString &b)
{
    if (const int natural = naturalCompare(a, b))
        return natural < 0;
    return a < b;
}

QStringList sortedNaturally(QStringList names)
{
    std::sort(names.begin(), names.end(), naturalNameLess);
    return names;
}

} // namespace kestrune
