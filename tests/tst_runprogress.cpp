/*
 * Tests RunProgress, which turns the pages of a run into a bar value and a status line, together
 * with the free function timeLeftText. Each row builds a progress for a number of files and sets
 * the page counts known by one-based position. It then reports finished pages one call at a time
 * and checks the percent or the text against the expected value.
 */
#include "convert/runprogress.h"

#include <QtTest>

using namespace kestrune;

// The bar's value and text through a run, counted in pages.
class RunProgressTest : public QObject
{
    Q_OBJECT

private slots:
    void valueFollowsThePages_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QList<int>>("counted"); // page counts known, by position; -1 not yet
        QTest::addColumn<int>("finished");
        QTest::addColumn<double>("percent");

        // One long file: the bar rises with its pages, not with the list entry started.
        QTest::newRow("first page of 500") << 1 << QList<int>{500} << 0 << 0.0;
        QTest::newRow("half of 500") << 1 << QList<int>{500} << 250 << 50.0;
        QTest::newRow("all of 500") << 1 << QList<int>{500} << 500 << 100.0;
        // Two files, the second not yet counted: it counts as one page until it is.
        QTest::newRow("2,000 pages, second file uncounted") << 2 << QList<int>{2000, -1} << 1000 << 100.0 * 1000 / 2001;
        // Both files counted: 1000 of 4000 pages is 25 percent.
        QTest::newRow("second file counted") << 2 << QList<int>{2000, 2000} << 1000 << 25.0;
        // 2 + 0 + 2 = 4 pages, so 2 finished is 50 percent; the empty middle file adds no page at
        // all, not even the one an uncounted file gets.
        QTest::newRow("a file without pages counts nothing") << 3 << QList<int>{2, 0, 2} << 2 << 50.0;
        // With no pages in the run the bar reads full, rather than dividing by zero.
        QTest::newRow("no pages at all") << 2 << QList<int>{0, 0} << 0 << 100.0;
        // The uncounted file counts as one page, so three finished would be 300 percent; the row
        // expects the value held at 100.
        QTest::newRow("never past 100") << 1 << QList<int>{-1} << 3 << 100.0;
    }

    void valueFollowsThePages()
    {
        QFETCH(int, files);
        QFETCH(QList<int>, counted);
        QFETCH(int, finished);
        QFETCH(double, percent);
        RunProgress progress(files);
        for (int position = 1; position <= counted.size(); ++position) {
            if (counted.at(position - 1) >= 0)
                progress.setPagesInFile(position, counted.at(position - 1));
        }
        for (int i = 0; i < finished; ++i)
            progress.pageFinished();
        // Both sides are shifted by 1 because qFuzzyCompare cannot match a value against exactly
        // 0.
        QVERIFY2(qFuzzyCompare(progress.percent() + 1, percent + 1),
                 qPrintable(QString::number(progress.percent()) + " != " + QString::number(percent)));
    }

    void textNamesFilePageAndTimeLeft_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("finished");
        QTest::addColumn<int>("page");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("expected");

        // Nothing finished and page 0: the text holds only the file name.
        QTest::newRow("a file starts") << 1 << 0 << 0 << qint64(0) << "Processing: a.tif";
        QTest::newRow("one file, a page") << 1 << 2 << 3 << qint64(500) << "Processing: a.tif - page 3 of 40";
        QTest::newRow("several files") << 5 << 2 << 3 << qint64(500)
                                       << "Processing: a.tif - page 3 of 40 - file 2 of 5";
        // 10 pages done in 9999 ms is just under the 10 s the estimate waits for, so no time left
        // is shown.
        QTest::newRow("no estimate before 10 s") << 1 << 10 << 11 << qint64(9999)
                                                 << "Processing: a.tif - page 11 of 40";
        // 10 pages in 20 s: the 30 left take about a minute.
        QTest::newRow("estimate after 10 s") << 1 << 10 << 11 << qint64(20000)
                                             << "Processing: a.tif - page 11 of 40 - about 1 min left";
        // 38 pages in 38 s is 1 s a page; the 2 left take about 2 s, shown as the smallest step, 5
        // s.
        QTest::newRow("seconds near the end") << 1 << 38 << 39 << qint64(38000)
                                              << "Processing: a.tif - page 39 of 40 - about 5 s left";
    }

    void textNamesFilePageAndTimeLeft()
    {
        QFETCH(int, files);
        QFETCH(int, finished);
        QFETCH(int, page);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, expected);
        RunProgress progress(files);
        for (int position = 1; position <= files; ++position)
            progress.setPagesInFile(position, position == 2 || files == 1 ? 40 : 0);
        for (int i = 0; i < finished; ++i)
            progress.pageFinished();
        // The file position given is 1 for a lone file and 2 otherwise, matching the file that
        // holds the pages.
        QCOMPARE(progress.text("a.tif", files == 1 ? 1 : 2, page, 40, elapsedMs), expected);
    }

    void timeLeftReads_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("expected");
        QTest::newRow("moments") << qint64(800) << "about 5 s left";
        // 41 s rounds up to the next multiple of 5, 45 s.
        QTest::newRow("seconds rounded up to 5") << qint64(41000) << "about 45 s left";
        // 185000 ms is 3 min 5 s; at minute scale the seconds are dropped.
        QTest::newRow("minutes") << qint64(185000) << "about 3 min left";
        // 125 minutes reads as hours and minutes.
        QTest::newRow("hours") << qint64((2 * 60 + 5) * 60000) << "about 2 h 5 min left";
    }

    void timeLeftReads()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, expected);
        QCOMPARE(timeLeftText(ms), expected);
    }
};

QTEST_GUILESS_MAIN(RunProgressTest)
#include "tst_runprogress.moc"
