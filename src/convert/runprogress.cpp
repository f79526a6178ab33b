/*
 * Tracks a run's progress in pages: each file's page count, -1 until setPagesInFile gives it, and
 * a count of finished pages. pagesKnown feeds both percent and millisecondsLeft, and text joins
 * the file name, page, position and timeLeftText's estimate into one line.
 */
#include "convert/runprogress.h"

#include <algorithm>
#include <cmath>

namespace kestrune {

// A negative file count gives an empty list, and percent then reports 100.
RunProgress::RunProgress(int files) : m_pagesInFile(std::size_t(std::max(0, files)), -1) {}

void RunProgress::setPagesInFile(int position, int pages)
{
    // Positions outside 1 to the file count are ignored; a negative page count is stored as 0.
    if (position >= 1 && std::size_t(position) <= m_pagesInFile.size())
        m_pagesInFile[std::size_t(position - 1)] = std::max(0, pages);
}

int RunProgress::pagesKnown() const
{
    int known = 0;
    // Example: three files, one counted at 10 pages and two not yet counted, give 12.
    for (const int pages : m_pagesInFile)
        known += pages < 0 ? 1 : pages;
    return known;
}

double RunProgress::percent() const
{
    const int known = pagesKnown();
    if (known <= 0)
        return 100.0;
    return std::clamp(100.0 * m_pagesFinished / known, 0.0, 100.0);
}

qint64 RunProgress::millisecondsLeft(qint64 elapsedMs) const
{
    const int left = pagesKnown() - m_pagesFinished;
    if (m_pagesFinished <= 0 || elapsedMs < TimeLeftShownAfterMs || left < 0)
        return -1;
    // Example: 20000 ms for 4 finished pages, with 12 known, leaves 8 pages, so 40000 ms.
    return qint64(std::llround(double(elapsedMs) / m_pagesFinished * left));
}

QString RunProgress::text(const QString &fileName, int position, int page, int pagesInFile, qint64 elapsedMs) const
{
    QString text = QStringLiteral("Processing: ") + fileName;
    if (page > 0)
        text += QStringLiteral(" - page %1 of %2").arg(page).arg(pagesInFile);
    if (m_pagesInFile.size() > 1)
        text += QStringLiteral(" - file %1 of %2").arg(position).arg(m_pagesInFile.size());
    const qint64 left = millisecondsLeft(elapsedMs);
    if (left >= 0)
        text += QStringLiteral(" - ") + timeLeftText(left);
    return text;
}

QString timeLeftText(qint64 milliseconds)
{
    // Seconds round up and minutes round to the nearest: 40000 ms gives about 40 s, 1 ms gives
    // about 5 s, and 90 s gives about 2 min.
    const qint64 seconds = (std::max<qint64>(0, milliseconds) + 999) / 1000;
    if (seconds < 60) {
        // Rounded up to 5 s, so the number does not flicker with every page.
        return QStringLiteral("about %1 s left").arg(std::max<qint64>(5, (seconds + 4) / 5 * 5));
    }
    const qint64 minutes = (seconds + 30) / 60;
    if (minutes < 60)
        return QStringLiteral("about %1 min left").arg(minutes);
    return QStringLiteral("about %1 h %2 min left").arg(minutes / 60).arg(minutes % 60);
}

} // namespace kestrune
