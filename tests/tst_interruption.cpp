#include "cli/interruption.h"

#include <QTest>

#include <atomic>
#include <csignal>

using namespace kestrune;

namespace {

// The handler a signal has at this moment.
void (*dispositionOf(int signalNumber))(int)
{
    struct sigaction current = {};
    sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

void setDisposition(int signalNumber, void (*handler)(int))
{
    struct sigaction wanted = {};
    wanted.sa_handler = handler;
    sigemptyset(&wanted.sa_mask);
    sigaction(signalNumber, &wanted, nullptr);
}

extern "C" void programsOwnHandler(int) {}

} // namespace

class InterruptionTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            setDisposition(signalNumber, SIG_DFL);
    }

    void signalStopsOnceThenTakesItsDefaultCourse_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("Ctrl+C") << SIGINT;
        QTest::newRow("terminate") << SIGTERM;
        QTest::newRow("terminal closed") << SIGHUP;
    }

    void signalStopsOnceThenTakesItsDefaultCourse()
    {
        QFETCH(int, signalNumber);
        setDisposition(signalNumber, programsOwnHandler);
        std::atomic<int> calls = 0;
        {
            Interruption interruption([&calls] { ++calls; });
            QVERIFY(!interruption.happened());
            std::raise(signalNumber);
            QTRY_COMPARE(calls.load(), 1);
            QVERIFY(interruption.happened());
            QCOMPARE(interruption.signalNumber(), signalNumber);
            // A second signal is no longer caught: it ends the program at once.
            QVERIFY(dispositionOf(signalNumber) == SIG_DFL);
        }
        // What was there before comes back.
        QVERIFY(dispositionOf(signalNumber) == &programsOwnHandler);
    }

    void inheritedIgnoreIsKept()
    {
        // A shell starts background jobs with Ctrl+C ignored; the signal meant for the foreground
        // job must not stop them.
        setDisposition(SIGINT, SIG_IGN);
        std::atomic<int> calls = 0;
        {
            Interruption interruption([&calls] { ++calls; });
            QVERIFY(dispositionOf(SIGINT) == SIG_IGN);
            std::raise(SIGINT);
            QTest::qWait(300);
            QCOMPARE(calls.load(), 0);
            QVERIFY(!interruption.happened());
            // A request to terminate still stops the job cleanly.
            QVERIFY(dispositionOf(SIGTERM) != SIG_DFL);
        }
        QVERIFY(dispositionOf(SIGINT) == SIG_IGN);
        QVERIFY(dispositionOf(SIGTERM) == SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(InterruptionTest)
#include "tst_interruption.moc"
