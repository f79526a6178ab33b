/*
 * Checks naturalNameLess and sortedNaturally. Digit runs compare by value, letters compare with
 * case folded, and only a full tie falls back to the exact name. Each pair must be ordered one way
 * only, and a fixed list must be ordered pairwise and come back unchanged from any shuffle.
 */
#include "util/naturalorder.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace kestrune;

// The order in which files of one folder are added.
class NaturalOrderTest : public QObject
{
    Q_OBJECT

private slots:
    void pairs_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("digit runs as numbers") << "scan2.tif" << "scan10.tif";
        QTest::newRow("number then longer name") << "p9.tif" << "p10.tif";
        QTest::newRow("letter case ignored") << "p12.tif" << "P13.TIF";
        QTest::newRow("letter case ignored before text") << "apple.tif" << "Banana.tif";
        QTest::newRow("tie broken by exact name, capital first") << "Scan1.tif" << "scan1.tif";
        // Both runs are worth 1, so the exact names decide, and '0' comes before '1', which puts
        // p01 first.
        QTest::newRow("leading zeros: equal value, exact name decides") << "p01.tif" << "p1.tif";
        QTest::newRow("leading zeros keep the value") << "p007.tif" << "p8.tif";
        // Twenty and twenty-one digits exceed a 64-bit integer, so the order must hold for values
        // that no integer type carries.
        QTest::newRow("runs longer than any integer") << "a99999999999999999999.tif" << "a100000000000000000000.tif";
        QTest::newRow("shorter prefix first") << "scan" << "scan1";
        QTest::newRow("second run decides") << "v2-p3.tif" << "v2-p20.tif";
        QTest::newRow("digit before letter") << "a1" << "ab";
        QTest::newRow("separator before digit") << "a-1" << "a1";
        QTest::newRow("accented letters by folded code") << QStringLiteral("é1") << QStringLiteral("É2");
    }

    void pairs()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QVERIFY(naturalNameLess(first, second));
        QVERIFY(!naturalNameLess(second, first));
        // A name must never be less than itself, which sorting relies on.
        QVERIFY(!naturalNameLess(first, first));
    }

    // Every shuffle of a mixed set sorts to one and the same list, and that list is ordered
    // pairwise: the rule is a total order, so no two runs can differ.
    void everyShuffleGivesTheSameOrder()
    {
        // Equal values order by exact name: 0 comes before 00 as the shorter name, 01 before 1
        // because '0' precedes '1', and A1 before a01 because the capital comes first. Scan 2
        // precedes scan2 because the space sorts before the digit.
        const QStringList expected{"0", "00", "01", "1", "a", "A1", "a01", "a1", "a2", "a10", "a010b", "a10b",
                                   "b", "B2", "b2", "b03c", "b3c", "scan", "Scan 2", "scan2", "scan10"};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            for (qsizetype j = 0; j < expected.size(); ++j)
                QCOMPARE(naturalNameLess(expected.at(i), expected.at(j)), i < j);
        }
        QRandomGenerator random(7);
        for (int round = 0; round < 50; ++round) {
            QStringList shuffled = expected;
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            QCOMPARE(sortedNaturally(shuffled), expected);
        }
    }
};

QTEST_GUILESS_MAIN(NaturalOrderTest)
#include "tst_naturalorder.moc"
