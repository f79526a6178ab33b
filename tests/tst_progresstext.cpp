/*
 * Tests fitProgressText, which shortens a progress line to fit a given pixel width in a given
 * font. Each case checks three things: the result fits the width, it still ends with the part that
 * must stay whole, and its first six characters are the original's. A bar narrower than the counts
 * still gets text no wider than the bar.
 */
#include "app/progresstext.h"

#include <QFont>
#include <QFontMetrics>
#include <QTest>

using namespace kestrune;

class ProgressTextTest : public QObject
{
    Q_OBJECT

private slots:
    void fitsTheBarKeepingTheCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kept"); // the end that must show whole
        const QString longName = QString("very long scan name ").repeated(8) + "0042.tif";
        const QString counts = " - page 3 of 40 - file 2 of 5 - about 5 min left";
        QTest::newRow("short text stays whole") << "Processing: a.tif" + counts << "Processing: a.tif" + counts;
        QTest::newRow("long name") << "Processing: " + longName + counts << counts;
        QTest::newRow("name holding the separator") << "Processing: a - page 9 " + longName + counts << counts;
        // While saving, the counts are missing, so the end kept is the file name's tail ".tif...".
        QTest::newRow("saving") << "Saving " + longName + "..." << QString(".tif...");
    }

    void fitsTheBarKeepingTheCounts()
    {
        QFETCH(QString, text);
        QFETCH(QString, kept);
        const QFontMetrics metrics{QFont()};
        // The bar is the width of 60 'x' characters in the default font. The short row fits in it,
        // while the long names do not.
        const int width = metrics.horizontalAdvance(QString(60, 'x'));
        const QString fitted = fitProgressText(text, metrics, width);
        QVERIFY2(metrics.horizontalAdvance(fitted) <= width, qPrintable(fitted));
        QVERIFY2(fitted.endsWith(kept), qPrintable(fitted));
        // The opening words such as "Processing" or "Saving" must survive, so shortening takes
        // text from between the start and the kept end.
        QCOMPARE(fitted.left(6), text.left(6));
    }

    // A bar narrower than even the counts shows what fits, never more than its width.
    void aNarrowBarShowsWhatFits()
    {
        const QFontMetrics metrics{QFont()};
        const QString text = "Processing: scan.tif - page 3 of 40 - file 2 of 5 - about 5 min left";
        const int width = metrics.horizontalAdvance("Processing: scan");
        QVERIFY(metrics.horizontalAdvance(fitProgressText(text, metrics, width)) <= width);
    }
};

QTEST_MAIN(ProgressTextTest)
#include "tst_progresstext.moc"
