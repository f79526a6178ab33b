/*
 * Checks kestrune::pagesInNumberOrder, which orders page file names by the number they contain,
 * compared as a value and not as text, with names lacking a number first and name order breaking
 * ties.
 */
#include "convert/pageorder.h"

#include <QTest>

using namespace kestrune;

class PageOrderTest : public QObject
{
    Q_OBJECT

private slots:
    void pagesInNumberOrder_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << QStringList{} << QStringList{};
        QTest::newRow("ten after nine, not after one")
            << QStringList{"image10.jpg", "image1.jpg", "image9.jpg", "image2.jpg"}
            << QStringList{"image1.jpg", "image2.jpg", "image9.jpg", "image10.jpg"};
        QTest::newRow("leading zeros count as the number")
            << QStringList{"image010.jpg", "image9.jpg"} << QStringList{"image9.jpg", "image010.jpg"};
        // 99999999999 exceeds the 32-bit range, and image5.jpg must still come first.
        QTest::newRow("beyond 32 bits") << QStringList{"image99999999999.jpg", "image5.jpg"}
                                        << QStringList{"image5.jpg", "image99999999999.jpg"};
        QTest::newRow("no number first, then by name") << QStringList{"image3.jpg", "b.jpg", "a.jpg"}
                                                       << QStringList{"a.jpg", "b.jpg", "image3.jpg"};
        // Both names carry 7, so plain name order puts image7.jpg before page7.jpg.
        QTest::newRow("equal numbers by name") << QStringList{"page7.jpg", "image7.jpg"}
                                               << QStringList{"image7.jpg", "page7.jpg"};
    }

    void pagesInNumberOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        QCOMPARE(kestrune::pagesInNumberOrder(names), expected);
    }
};

QTEST_GUILESS_MAIN(PageOrderTest)
#include "tst_pageorder.moc"
