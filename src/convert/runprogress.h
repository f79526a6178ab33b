#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace kestrune {

// How far a run has come, counted in pages: the pages finished against the pages known, where a
// file whose pages are not counted yet counts as one page, so the bar rises steadily through a
// long file and reaches 100 only at the end.
class RunProgress
{
public:
    // files: how many list items the run goes through.
    explicit RunProgress(int files);

    // The page count of the file at this 1-based position, once it is read.
    void setPagesInFile(int position, int pages);
    // One more page placed or given up.
    void pageFinished() { ++m_pagesFinished; }

    int pagesKnown() const;
    int pagesFinished() const { return m_pagesFinished; }
    // Pages finished as a percentage of the pages known, 0 to 100.
    double percent() const;
    // The text beside the bar: "Processing: NAME", then " - page P of N" once a page is under
    // way (page > 0), " - file K of M" when the run has more than one file, and the time left
    // once the run has gone on for long enough to estimate it.
    QString text(const QString &fileName, int position, int page, int pagesInFile, qint64 elapsedMs) const;
    // The estimated time left, in milliseconds; negative while too little is known.
    qint64 millisecondsLeft(qint64 elapsedMs) const;

private:
    std::vector<int> m_pagesInFile; // -1 while not counted
    int m_pagesFinished = 0;
};

// After this long a run shows its estimate of the time left.
constexpr qint64 TimeLeftShownAfterMs = 10000;

// "about 40 s left", "about 3 min left", "about 2 h 5 min left".
QString timeLeftText(qint64 milliseconds);

} // namespace kestrune
