/*
 * Feeds coresAllowedByCpuMax the text of a quota and a period, or "max" for no quota, and checks
 * the whole cores it yields, or no value for text it cannot read.
 */
#include "util/usablecores.h"

#include <QTest>

using namespace kestrune;

// Lets std::optional<int> be a test data column and a QCOMPARE operand.
Q_DECLARE_METATYPE(std::optional<int>)

// The CPU quota of a container or a batch job, as the kernel states it, read as whole cores.
class UsableCoresTest : public QObject
{
    Q_OBJECT

private slots:
    void cpuMax_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<int>>("cores");
        QTest::newRow("no limit") << QByteArray("max 100000\n") << std::optional<int>();
        QTest::newRow("two cores") << QByteArray("200000 100000\n") << std::optional<int>(2);
        // 150000 over 100000 is 1.5 cores, expected as 2: a fraction rounds up, so the 0.1 of the
        // next row gives 1.
        QTest::newRow("a core and a half runs two") << QByteArray("150000 100000") << std::optional<int>(2);
        QTest::newRow("a tenth of a core still runs one") << QByteArray("10000 100000") << std::optional<int>(1);
        QTest::newRow("empty") << QByteArray() << std::optional<int>();
        QTest::newRow("damaged") << QByteArray("lots 0") << std::optional<int>();
    }

    void cpuMax()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<int>, cores);
        QCOMPARE(coresAllowedByCpuMax(text), cores);
    }
};

QTEST_GUILESS_MAIN(UsableCoresTest)
#include "tst_usablecores.moc"
