/*
 * Checks ShellAndWait, which starts a program with arguments in a working folder, waits for it and
 * returns one int: the tool's exit code, a negative failure value when the start fails, or the
 * crash or time-out result. Its show argument is taken by reference and may be rewritten by the
 * call. shellFailure maps a shell result to an error number and message. shellFailureValue turns
 * an error number into the negative value ShellAndWait returns. Each run uses real programs and a
 * temporary working folder.
 */
#include "convert/shellandwait.h"
#include "convert/toolprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestrune;
using namespace std::chrono_literals;

class ShellAndWaitTest : public QObject
{
    Q_OBJECT

private slots:
    void showStateIsCorrected_data();
    void showStateIsCorrected();
    void failureTable_data();
    void failureTable();
    void failureValueStaysApartFromExitCodes_data();
    void failureValueStaysApartFromExitCodes();
    void startFailuresReturnAtOnce_data();
    void startFailuresReturnAtOnce();
    void returnsExitCodeInWorkingFolder();
    void argumentsReachProgramUnchanged();
    void crashedToolGivesFailure();
    void overrunningToolIsStopped();
    void toolBeyondItsAddressSpaceFailsCleanly();
};

// Rows give a requested show state and the value the call leaves in it: 0, 1 and 6 come back
// unchanged, while 7, -1 and 1000 all become 6.
void ShellAndWaitTest::showStateIsCorrected_data()
{
    QTest::addColumn<int>("show");
    QTest::addColumn<int>("corrected");
    QTest::newRow("hidden") << 0 << 0;
    QTest::newRow("normal") << 1 << 1;
    QTest::newRow("minimized") << 6 << 6;
    QTest::newRow("seven") << 7 << 6;
    QTest::newRow("minus one") << -1 << 6;
    QTest::newRow("large") << 1000 << 6;
}

void ShellAndWaitTest::showStateIsCorrected()
{
    QFETCH(int, show);
    QFETCH(int, corrected);
    // /bin/true exits 0, so the run succeeds whatever show state was asked for, and only the
    // write-back to show is under test.
    QCOMPARE(ShellAndWait(QStringLiteral("/bin/true"), {}, show, QDir::tempPath()), 0);
    QCOMPARE(show, corrected);
}

// Each row pairs a shell result with the error number and message shellFailure gives for it;
// results 0 and 8 share one entry, and several results share the generic message, which QCOMPARE
// checks exactly.
void ShellAndWaitTest::failureTable_data()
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

void ShellAndWaitTest::failureTable()
{
    QFETCH(int, result);
    QFETCH(qint32, number);
    QFETCH(QString, message);
    const ShellFailure failure = shellFailure(result);
    QCOMPARE(failure.number, number);
    QCOMPARE(failure.message, message);
}

// Small error numbers are shifted below zero by one fixed amount: 53 becomes -2147221451 and 7
// becomes -2147221497, each its number above -2147221504, while numbers already negative pass
// through unchanged.
void ShellAndWaitTest::failureValueStaysApartFromExitCodes_data()
{
    QTest::addColumn<qint32>("number");
    QTest::addColumn<qint32>("value");
    QTest::newRow("file not found") << 53 << -2147221451;
    QTest::newRow("out of memory") << 7 << -2147221497;
    QTest::newRow("already based") << -2147220445 << -2147220445;
    QTest::newRow("generic") << -2147220455 << -2147220455;
}

void ShellAndWaitTest::failureValueStaysApartFromExitCodes()
{
    QFETCH(qint32, number);
    QFETCH(qint32, value);
    QCOMPARE(shellFailureValue(number), value);
    // Every value must be negative, so none can be taken for an ordinary exit code such as 0 or 3.
    QVERIFY(value < 0);
}

// Each row names what to start and the value returned at once instead of an exit code:
// shellFailureValue of 53 for a missing program, 76 for a missing folder, 75 for a file without
// execute permission, and -2147220445 unchanged for a file that is not a program.
void ShellAndWaitTest::startFailuresReturnAtOnce_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("inTestFolder");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<qint32>("result");
    QTest::newRow("missing program") << QStringLiteral("kestrune-missing-tool") << false << QString() << -2147221451;
    QTest::newRow("missing program, full path") << QStringLiteral("no-such-folder/tool") << true << QString()
                                                << -2147221451;
    QTest::newRow("missing folder") << QStringLiteral("/bin/true") << false << QStringLiteral("no-such-folder")
                                    << -2147221428;
    QTest::newRow("not executable") << QStringLiteral("data.txt") << true << QString() << -2147221429;
    QTest::newRow("not a program") << QStringLiteral("garbage") << true << QString() << -2147220445;
}

void ShellAndWaitTest::startFailuresReturnAtOnce()
{
    QFETCH(QString, program);
    QFETCH(bool, inTestFolder);
    QFETCH(QString, folder);
    QFETCH(qint32, result);
    // The folder gets a text file without execute permission and 64 bytes marked executable, so
    // the last two rows have something to fail on.
    QTemporaryDir dir;
    QFile text(dir.filePath(QStringLiteral("data.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("plain text\n");
    text.close();
    QFile garbage(dir.filePath(QStringLiteral("garbage")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(64, '\x7f'));
    garbage.close();
    QVERIFY(garbage.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const QString path = inTestFolder ? dir.filePath(program) : program;
    const QString workingFolder = folder.isEmpty() ? dir.path() : dir.filePath(folder);
    int show = 0;
    QCOMPARE(ShellAndWait(path, {}, show, workingFolder), result);
}

void ShellAndWaitTest::returnsExitCodeInWorkingFolder()
{
    QTemporaryDir dir;
    int show = 0;
    // The script touches a relative file name and exits 3: the code must come back unchanged and
    // the file must appear inside the given working folder.
    QCOMPARE(ShellAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("touch here; exit 3")},
                          show, dir.path()),
             3);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("here"))));
}

void ShellAndWaitTest::argumentsReachProgramUnchanged()
{
    // The runner never goes through a shell: each argument arrives as one word, untouched.
    QTemporaryDir dir;
    const QString awkward = QStringLiteral("a b \"c\" $HOME `id` %TEMP% ; rm -rf x ü");
    int show = 0;
    // With -c, the word sh fills $0 and awkward becomes $1, which printf copies byte for byte into
    // out, so any splitting, quoting or expansion on the way would show.
    QCOMPARE(ShellAndWait(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("printf %s \"$1\" > out"), QStringLiteral("sh"), awkward},
                          show, dir.path()),
             0);
    QFile out(dir.filePath(QStringLiteral("out")));
    QVERIFY(out.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(out.readAll()), awkward);
}

void ShellAndWaitTest::crashedToolGivesFailure()
{
    QTemporaryDir dir;
    int show = 0;
    // The shell sends itself SIGSEGV, so it ends by a signal, not an exit code.
    QCOMPARE(ShellAndWait(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")}, show,
                          dir.path()),
             ToolCrashedResult);
}

void ShellAndWaitTest::overrunningToolIsStopped()
{
    QTemporaryDir dir;
    int show = 0;
    // The fifth argument sets a one-second limit against a 30-second sleep, so only the limit can
    // end this run in time.
    QCOMPARE(ShellAndWait(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, show, dir.path(), 1s),
             ToolTimedOutResult);
    QVERIFY(ToolTimedOutResult != 0);
}

void ShellAndWaitTest::toolBeyondItsAddressSpaceFailsCleanly()
{
    // The helper asks for 3 GiB; a tool gets 2 GiB at most, so its allocation is refused and it
    // ends with its own failure instead of growing.
    QVERIFY(ToolAddressSpaceLimit < qint64(3) * 1024 * 1024 * 1024);
    QTemporaryDir dir;
    int show = 0;
    // The refused allocation must surface as the helper's exit code 3, not as a crash or time-out
    // result.
    QCOMPARE(ShellAndWait(QStringLiteral(RESERVEMEMORY_PATH), {}, show, dir.path()), 3);
}

QTEST_GUILESS_MAIN(ShellAndWaitTest)
#include "tst_shellandwait.moc"
