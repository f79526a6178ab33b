#include "convert/toollimits.h"

#include <QProcess>
#include <QTest>

using namespace kestrune;

// The limits every converter runs under, applied to a plain process.
class ToolLimitsTest : public QObject
{
    Q_OBJECT

private slots:
    void toolBeyondItsAddressSpaceFailsCleanly();
};

void ToolLimitsTest::toolBeyondItsAddressSpaceFailsCleanly()
{
    // The helper asks for 3 GiB; a tool gets 2 GiB at most, so its allocation is refused and it
    // ends with its own failure instead of growing.
    static_assert(ToolAddressSpaceLimit < qint64(3) * 1024 * 1024 * 1024);
    QProcess tool;
    limitTool(tool);
    tool.start(QStringLiteral(RESERVEMEMORY_PATH), {});
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 3);
}

QTEST_GUILESS_MAIN(ToolLimitsTest)
#include "tst_toollimits.moc"
