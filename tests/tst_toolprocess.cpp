/*
 * Checks ToolProcess, which starts a program in a working folder under a time limit and reports
 * how it ended through a callback while the event loop runs. Watched keeps a process and its
 * reported outcome together so a test can wait for the report. ShellExecuteChecked wraps the start
 * and turns a failed start into a shell result and a ShellFailure, with no end reported
 * afterwards. Further tests cover argument passing, crashes, stop-then-kill on time-out, the
 * address-space limit, the cap on kept standard error and dropping the process early.
 */
#include "convert/toolprocess.h"
#include "convert/toolstart.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace kestrune;
using namespace std::chrono_literals;

namespace {

// One program run through ToolProcess, waited for in the test's event loop.
struct Watched
{
    ToolProcess process;
    // Empty until the callback runs; tests read it only after waitForOutcome returns true.
    std::optional<ToolProcess::Outcome> outcome;

    bool start(const QString &program, const QStringList &arguments, const QString &folder,
               std::chrono::milliseconds limit = ToolTimeLimit)
    {
        // The callback captures this, so a Watched must not be moved or copied while its tool can
        // still report.
        return process.start(program, arguments, folder, limit, [this](ToolProcess::Outcome ended) { outcome = ended; });
    }
    // True once the end was reported within the wait.
    bool waitForOutcome(int ms = 20000)
    {
        // qWaitFor spins the event loop, which is what lets ToolProcess deliver the outcome; the
        // default allows 20 seconds.
        return QTest::qWaitFor([this] { return outcome.has_value(); }, ms);
    }
};

} // namespace

class ToolProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void failureTable_data();
    void failureTable();
    void startFailuresAreReportedAtOnce_data();
    void startFailuresAreReportedAtOnce();
    void endsWithExitCodeInWorkingFolder();
    void argumentsReachProgramUnchanged();
    void crashingToolIsReported();
    void overrunningToolIsAskedToStopThenKilled_data();
    void overrunningToolIsAskedToStopThenKilled();
    void toolBeyondItsAddressSpaceFailsCleanly();
    void standardErrorIsKeptWithinItsLimit();
    void droppingTheProcessStopsTheTool();
};

void ToolProcessTest::failureTable_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("message");
    const QString generic = QStringLiteral("An error occurred occurred whilst trying to open or print the selected file.");
    const QString later = QStringLiteral(" Please try again in a moment.");
    QTest::newRow("0") << 0 << 7 << QStringLiteral("Out of memory");
    QTest::newRow("1") << 1 << -2147220455 << generic;
    QTest::newRow("2") << 2 << 53 << QStringLiteral("File not found");
    QTest::newRow("3") << 3 << 76 << QStringLiteral("Path not found");
    QTest::newRow("4") << 4 << -2147220452 << generic;
    QTest::newRow("5") << 5 << 75 << QStringLiteral("Path/file access error");
    QTest::newRow("8") << 8 << 7 << QStringLiteral("Out of memory");
    QTest::newRow("11") << 11 << -2147220445 << QStringLiteral("The executable file is invalid or corrupt");
    QTest::newRow("12") << 12 << -2147220444 << generic;
    QTest::newRow("25") << 25 << -2147220431 << generic;
    QTest::newRow("26") << 26 << 75 << QStringLiteral("A sharing violation occurred.");
    QTest::newRow("27") << 27 << -2147220429 << QStringLiteral("This file type does not have a valid file association.");
    QTest::newRow("28") << 28 << 286 << QStringLiteral("The file could not be opened due to time out.") + later;
    QTest::newRow("29") << 29 << 285 << QStringLiteral("The file could not be opened because the DDE transaction failed.") + later;
    QTest::newRow("30") << 30 << 285 << QStringLiteral("The file could not be opened because the target application is busy.") + later;
    QTest::newRow("31") << 31 << -2147220425 << QStringLiteral("No application is associated with this file type.");
    QTest::newRow("32") << 32 << 48 << QStringLiteral("The specified dynamic-link library was not found.");
}

void ToolProcessTest::failureTable()
{
    QFETCH(int, result);
    QFETCH(qint32, number);
    QFETCH(QString, message);
    const ShellFailure failure = shellFailure(result);
    QCOMPARE(failure.number, number);
    QCOMPARE(failure.message, message);
}

// Each row gives the shell result ShellExecuteChecked returns and the error number it fills in: 2
// and 53 for a missing program with or without a path, 3 and 76 for a missing folder, 5 and 75
// without execute permission, 11 for a file that is not a program.
void ToolProcessTest::startFailuresAreReportedAtOnce_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("inTestFolder");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("result");
    QTest::addColumn<qint32>("number");
    QTest::newRow("missing program") << QStringLiteral("kestrune-missing-tool") << false << QString() << 2 << 53;
    QTest::newRow("missing program, full path") << QStringLiteral("no-such-folder/tool") << true << QString() << 2 << 53;
    QTest::newRow("missing folder") << QStringLiteral("/bin/true") << false << QStringLiteral("no-such-folder") << 3 << 76;
    QTest::newRow("not executable") << QStringLiteral("data.txt") << true << QString() << 5 << 75;
    QTest::newRow("not a program") << QStringLiteral("garbage") << true << QString() << 11 << -2147220445;
}

void ToolProcessTest::startFailuresAreReportedAtOnce()
{
    QFETCH(QString, program);
    QFETCH(bool, inTestFolder);
    QFETCH(QString, folder);
    QFETCH(int, result);
    QFETCH(qint32, number);
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("data.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("plain text\n");
    text.close();
    QFile garbage(dir.filePath(QStringLiteral("garbage")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(64, '\x7f'));
    garbage.close();
    // garbage is executable but holds no program, so it fails as not a program rather than on
    // permissions.
    QVERIFY(garbage.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const QString path = inTestFolder ? dir.filePath(program) : program;
    const QString workingFolder = folder.isEmpty() ? dir.path() : dir.filePath(folder);
    ToolProcess process;
    bool ended = false;
    ShellFailure failure;
    // The callback only records that an end was reported; the start error comes back through the
    // return value and the filled-in failure.
    QCOMPARE(ShellExecuteChecked(process, path, {}, workingFolder, ToolTimeLimit, [&](ToolProcess::Outcome) { ended = true; },
                                 failure),
             result);
    QCOMPARE(failure.number, number);
    // A tool that never started has no end to report.
    QTest::qWait(50);
    QVERIFY(!ended);
}

void ToolProcessTest::endsWithExitCodeInWorkingFolder()
{
    QTemporaryDir dir;
    Watched tool;
    QVERIFY(tool.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("touch here; exit 3")}, dir.path()));
    QVERIFY(tool.waitForOutcome());
    // Finished means a normal exit; the code itself is read from the process afterwards.
    QCOMPARE(*tool.outcome, ToolProcess::Outcome::Finished);
    QCOMPARE(tool.process.exitCode(), 3);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("here"))));
}

void ToolProcessTest::argumentsReachProgramUnchanged()
{
    // The runner never goes through a shell: each argument arrives as one word, untouched.
    QTemporaryDir dir;
    const QString awkward = QStringLiteral("a b \"c\" $HOME `id` %TEMP% ; rm -rf x ü");
    Watched tool;
    // Inside the script $1 is awkward, since the word sh fills $0, and printf copies it unchanged
    // into out.
    QVERIFY(tool.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("printf %s \"$1\" > out"), QStringLiteral("sh"), awkward},
                       dir.path()));
    QVERIFY(tool.waitForOutcome());
    QCOMPARE(tool.process.exitCode(), 0);
    QFile out(dir.filePath(QStringLiteral("out")));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(out.readAll()), awkward);
}

void ToolProcessTest::crashingToolIsReported()
{
    QTemporaryDir dir;
    Watched tool;
    // An end by signal is reported as Crashed, not as Finished with some code.
    QVERIFY(tool.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")}, dir.path()));
    QVERIFY(tool.waitForOutcome());
    QCOMPARE(*tool.outcome, ToolProcess::Outcome::Crashed);
}

void ToolProcessTest::overrunningToolIsAskedToStopThenKilled_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("mark");
    // A tool that honours the request to stop ends by it; one that ignores it is killed after
    // the grace time. Either way the run hears of a time-out, never of a finished tool.
    QTest::newRow("stops when asked") << QStringLiteral("trap 'touch asked; exit 0' TERM; while :; do sleep 0.05; done")
                                      << QStringLiteral("asked");
    // Here the trap leaves the mark but the loop goes on, so only the kill after the grace time
    // ends it.
    QTest::newRow("ignores the request") << QStringLiteral("trap 'touch ignored' TERM; while :; do sleep 0.05; done")
                                         << QStringLiteral("ignored");
}

void ToolProcessTest::overrunningToolIsAskedToStopThenKilled()
{
    QFETCH(QString, script);
    QFETCH(QString, mark);
    QTemporaryDir dir;
    Watched tool;
    // A 300 ms limit against an endless loop; in both rows the mark proves SIGTERM came before the
    // end.
    QVERIFY(tool.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, dir.path(), 300ms));
    QVERIFY(tool.waitForOutcome());
    QCOMPARE(*tool.outcome, ToolProcess::Outcome::TimedOut);
    QVERIFY2(QFile::exists(dir.filePath(mark)), "the tool was not asked to stop before it was killed");
}

void ToolProcessTest::toolBeyondItsAddressSpaceFailsCleanly()
{
    // The helper asks for 3 GiB; a tool gets 2 GiB at most, so its allocation is refused and it
    // ends with its own failure instead of growing.
    static_assert(ToolAddressSpaceLimit < qint64(3) * 1024 * 1024 * 1024);
    QTemporaryDir dir;
    Watched tool;
    QVERIFY(tool.start(QStringLiteral(RESERVEMEMORY_PATH), {}, dir.path()));
    QVERIFY(tool.waitForOutcome());
    // The refused allocation still counts as a normal finish with the helper's code 3, not a
    // crash.
    QCOMPARE(*tool.outcome, ToolProcess::Outcome::Finished);
    QCOMPARE(tool.process.exitCode(), 3);
}

void ToolProcessTest::standardErrorIsKeptWithinItsLimit()
{
    // A chatty tool is read as it writes (a full pipe would stall it) and only its first words kept.
    QTemporaryDir dir;
    Watched tool;
    // A short first line, then 1,000,000 zero bytes, all written to standard error.
    QVERIFY(tool.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("echo first >&2; head -c 1000000 /dev/zero >&2")}, dir.path()));
    QVERIFY(tool.waitForOutcome());
    QCOMPARE(*tool.outcome, ToolProcess::Outcome::Finished);
    // The first line must survive, and what is kept must be at most 64 KiB, far below the
    // 1,000,000 bytes written.
    QVERIFY(tool.process.standardError().startsWith("first\n"));
    QVERIFY(tool.process.standardError().size() <= 64 * 1024);
}

void ToolProcessTest::droppingTheProcessStopsTheTool()
{
    // Nothing outlives its owner: the tool is gone once the ToolProcess is, and its end is never
    // reported to a handler that may no longer exist.
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    bool reported = false;
    {
        ToolProcess process;
        // The script writes its own pid and then execs sleep, so the pid in the file is the
        // sleeping tool's own.
        QVERIFY(process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$ > pid; exec sleep 30")},
                              dir.path(), ToolTimeLimit, [&](ToolProcess::Outcome) { reported = true; }));
        // QTRY_VERIFY spins the event loop until the pid is on disk, so the tool is known to run
        // before the block ends and destroys process.
        QTRY_VERIFY(QFile(pidFile).size() > 0);
    }
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pid = file.readAll().trimmed();
    QVERIFY(!pid.isEmpty());
    // On Linux a running process has a /proc entry named by its pid; none may remain once the
    // ToolProcess is gone.
    QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)), "the tool still runs");
    // The wait lets any late report arrive before reported is checked.
    QTest::qWait(50);
    QVERIFY(!reported);
}

QTEST_GUILESS_MAIN(ToolProcessTest)
#include "tst_toolprocess.moc"
