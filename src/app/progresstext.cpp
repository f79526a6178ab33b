#include "app/progresstext.h"

#include <algorithm>

namespace kestrune {

namespace {

// Where the file name of a progress text begins and ends; false for a text without one.
bool findFileName(const QString &text, qsizetype *start, qsizetype *end)
{
    const QLatin1String processing("Processing: ");
    const QLatin1String saving("Saving ");
    if (text.startsWith(processing)) {
        *start = processing.size();
        // The name may hold " - " itself; what follows it is the last " - page " or " - file ".
        const qsizetype page = text.lastIndexOf(QLatin1String(" - page "));
        *end = page >= 0 ? page : text.lastIndexOf(QLatin1String(" - file "));
        if (*end < 0)
            *end = text.size();
        return *end > *start;
    }
    if (text.startsWith(saving) && text.endsWith(QLatin1String("..."))) {
        *start = saving.size();
        *end = text.size() - 3;
        return *end > *start;
    }
    return false;
}

} // namespace

QString fitProgressText(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    qsizetype start = 0;
    qsizetype end = 0;
    if (!findFileName(text, &start, &end))
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    const QString before = text.left(start);
    const QString after = text.mid(end);
    const int room = width - metrics.horizontalAdvance(before) - metrics.horizontalAdvance(after);
    const QString name = metrics.elidedText(text.mid(start, end - start), Qt::ElideMiddle, std::max(room, 0));
    const QString fitted = before + name + after;
    // A bar too narrow even for the counts shows what fits of the whole.
    return metrics.horizontalAdvance(fitted) <= width ? fitted : metrics.elidedText(fitted, Qt::ElideMiddle, width);
}

} // namespace kestrune
