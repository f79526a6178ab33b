/*
 * Drives a BackgroundRun against a scripted platform, a fake window and a recording word session
 * whose saves are held by a SaveGate, so a test can act from the window's thread while the run is
 * inside a tool or a save. init builds a fresh folder tree, platform, window, gate and recorder
 * for each test, and hands the run a factory that wraps the recorder in a HeldSaveSession. Timers
 * on the test's thread play the window: they read progress texts and the gate's flags, then
 * release the save, write a marker file or abandon the run. QSignalSpy::wait spins the event loop,
 * so those timers keep firing while the run works.
 */
#include "convert/backgroundrun.h"
#include "core/apperror.h"
#include "core/errorreport.h"
#include "fixtures/fakewindow.h"
#include "fixtures/forwardingsession.h"
#include "fixtures/scriptedplatform.h"
#include "fixtures/tiffwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace kestrune;
using namespace std::chrono_literals;

namespace {

// Holds a save until the window's thread lets it go, or until the run is stopped.
struct SaveGate
{
    // Guards released; the save waits on changed while holding it.
    std::mutex mutex;
    std::condition_variable_any changed;
    bool released = false;
    // Written by the save's thread and polled by timers on the window's thread, hence atomic.
    std::atomic<bool> saving = false;
    // Set from the thread that runs saveAs, compared with the application's own thread.
    std::atomic<bool> savedOffWindowThread = false;

    // The flag is set under the mutex before notify_all, so a save that checks its predicate
    // either sees true or is already waiting when the notification comes.
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

// Forwards every call to the recorder except saveAs, which blocks on the gate first.
struct HeldSaveSession : ForwardingSession
{
    HeldSaveSession(RecordingWordSession &target, SaveGate &gate) : ForwardingSession(target), gate(gate) {}

    // Keeps the token the run hands over, so the wait in saveAs can end as soon as the run is
    // stopped.
    void abandonSavesOn(std::stop_token stop) override { this->stop = std::move(stop); }
    // Notes its thread and raises saving before it blocks, so the window's timer can see the save
    // has begun. The wait ends on release, on a stop request or after 60 seconds, and only a
    // released, unstopped save reaches the recorder.
    void saveAs(const QString &fileName) override
    {
        gate.savedOffWindowThread = QThread::currentThread() != QCoreApplication::instance()->thread();
        gate.saving = true;
        std::unique_lock lock(gate.mutex);
        // Long enough for any machine; a window that never answers fails the test here.
        gate.changed.wait_for(lock, stop, 60s, [this] { return gate.released; });
        // Checked before released: a save that was stopped throws even if it was also released, so
        // an abandoned run records no saveAs.
        if (stop.stop_requested())
            throw AppError(ErrorNumber::PathFileAccess, QStringLiteral("Cannot save: the save was stopped"));
        if (!gate.released)
            throw AppError(ErrorNumber::PathFileAccess, QStringLiteral("The window never answered"));
        ForwardingSession::saveAs(fileName);
    }

    // Refers to the test's m_gate, which must outlive every session the factory makes.
    SaveGate &gate;
    std::stop_token stop;
};

// A platform whose boxes note the thread they were shown on and whether the run still waited.
struct WatchingPlatform : ScriptedPlatform
{
    // Each box ANDs into both flags, so a single box shown off the window's thread, or after the
    // run stopped, leaves its flag false for the rest of the test.
    MessageAnswer messageBox(const MessageBoxRequest &request) override
    {
        shownOnWindowThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
        runWaiting &= run && run->isRunning();
        return ScriptedPlatform::messageBox(request);
    }

    // Set by init once the run exists; while it is null, any box counts as shown with no run
    // waiting.
    BackgroundRun *run = nullptr;
    bool shownOnWindowThread = true;
    bool runWaiting = true;
};

} // namespace

// The run on its own thread: the window's thread stays free while tools run and documents are
// saved, the window shows what the run reports, and closing abandons the run at once.
class BackgroundRunTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test, so each test gets its own folders, gate and recorder. The "temp"
    // folder becomes the platform's TEMP, so a test can check that the run leaves it empty.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        for (const char *folder : {"temp", "in", "out", "bin"})
            QVERIFY(QDir(m_dir->path()).mkpath(folder));
        m_platform = std::make_unique<WatchingPlatform>();
        m_platform->environmentValues.insert("TEMP", m_dir->filePath("temp"));
        m_window = std::make_unique<FakeWindow>();
        m_window->folder = m_dir->filePath("out") + "/";
        m_gate = std::make_unique<SaveGate>();
        m_recorder = std::make_unique<RecordingWordSession>();
        // Every session the run asks for shares the one recorder and gate, so the checks see all
        // calls.
        m_run = std::make_unique<BackgroundRun>(*m_platform, *m_window, [this] {
            return std::make_unique<HeldSaveSession>(*m_recorder, *m_gate);
        });
        m_platform->run = m_run.get();
    }

    // The run is reset first, so its thread ends while the platform, window, gate and recorder it
    // uses still exist. PATH is restored because holdSplitterUntil may have put the fake splitter
    // in front.
    void cleanup()
    {
        m_run.reset();
        qputenv("PATH", m_path);
    }

    // The splitter waits for a marker file and the save waits for the gate, and only the timer on
    // the window's thread lets either go, so the run can end only if that thread kept answering.
    // answeredDuring records what the window showed at each answer.
    void windowAnswersWhileAToolAndASaveRun()
    {
        // A splitter that waits until the window's thread has answered, then splits.
        const QString marker = m_dir->filePath("window-answered");
        holdSplitterUntil(marker);
        m_window->items << tiff("a.tif", 3) << tiff("b.tif", 1);
        bool controlsOnWindowThread = true;
        // Each call ANDs in whether it ran on the application's thread.
        m_window->duringProgress = [&] {
            controlsOnWindowThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        QStringList answeredDuring;
        QTimer window;
        connect(&window, &QTimer::timeout, this, [&] {
            const QString shown = m_window->progressTexts.value(m_window->progressTexts.size() - 1);
            // The page's text, not the file's that stands before it for a moment only: the run
            // goes on at once, without waiting for the window.
            if (!QFile::exists(marker) && shown.startsWith("Processing: a.tif - page") && m_run->isRunning()) {
                answeredDuring << shown;
                QFile(marker).open(QIODevice::WriteOnly);
            }
            // The size check makes the release come only after the marker step, so answeredDuring
            // ends up with exactly two texts.
            if (m_gate->saving && m_run->isRunning() && answeredDuring.size() == 1) {
                answeredDuring << shown;
                m_gate->release();
            }
        });
        // A 1 ms interval makes the timer poll almost continuously while ended.wait spins the
        // loop.
        window.start(1);
        QSignalSpy ended(m_run.get(), &BackgroundRun::ended);
        m_run->start(m_window->request());
        // Still running just after start: start returns without waiting for the run to finish.
        QVERIFY(m_run->isRunning());
        QVERIFY(ended.wait(120000));

        QCOMPARE(answeredDuring,
                 (QStringList{"Processing: a.tif - page 1 of 3 - file 1 of 2", "Saving convert_result.doc..."}));
        QVERIFY(m_gate->savedOffWindowThread);
        QVERIFY(controlsOnWindowThread);
        QCOMPARE(m_recorder->callTexts().filter("saveAs").size(), 1);
        QCOMPARE(m_window->messages, QStringList{"Done.\n\nSaved: " + m_dir->filePath("out/convert_result.doc")});
        QVERIFY(!m_run->isRunning());
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    // The gate is released up front, so no save blocks. insertPageBreak fails with AppError 91,
    // and the platform's flags show that the single report box was shown on the window's thread
    // while isRunning was still true.
    void reportsAreShownByTheWindowWhileTheRunWaits()
    {
        m_gate->release();
        m_recorder->failOperation("insertPageBreak", AppError(91, "No document"));
        m_window->items << tiff("a.tif", 2);
        QSignalSpy ended(m_run.get(), &BackgroundRun::ended);
        m_run->start(m_window->request());
        QVERIFY(ended.wait(120000));
        QCOMPARE(m_platform->shownMessages.size(), 1);
        QVERIFY(m_platform->shownMessages.first().text.contains(Location::StartConverting));
        QVERIFY(m_platform->shownOnWindowThread);
        QVERIFY(m_platform->runWaiting);
        QCOMPARE(m_window->messages.size(), 1);
    }

    // The timer stops itself before abandoning, so abandon is called once, while the held save
    // waits on its stop token.
    void abandoningDuringASaveEndsAtOnceWithNothingSaved()
    {
        m_window->items << tiff("a.tif", 2);
        QTimer window;
        connect(&window, &QTimer::timeout, this, [&] {
            if (m_gate->saving) {
                window.stop();
                m_run->abandon();
            }
        });
        window.start(1);
        QSignalSpy ended(m_run.get(), &BackgroundRun::ended);
        m_run->start(m_window->request());
        QVERIFY(ended.wait(120000));
        QVERIFY(m_recorder->callTexts().filter("saveAs").isEmpty());
        // Nobody is left to read a closing box or a report.
        QVERIFY(m_window->messages.isEmpty());
        QVERIFY(m_platform->shownMessages.isEmpty());
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
        // A window that has closed starts no further run.
        m_run->start(m_window->request());
        QVERIFY(!m_run->isRunning());
    }

private:
    // QVERIFY returns void and cannot be used in a function that returns QString, so a failed
    // write ends the test program through qFatal instead.
    QString tiff(const QString &name, int pages)
    {
        const QString path = m_dir->filePath("in/" + name);
        if (!fixture::writeGrayTiff(path, QList<QSize>(pages, QSize(40, 30))))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Writes a shell script named tiffsplit into "bin" and puts that folder first on PATH. The
    // script polls every 0.1 s, up to 600 times (about a minute), for the marker file, then execs
    // the real tool with the same arguments; if the marker never appears it exits with status 1.
    void holdSplitterUntil(const QString &marker)
    {
        const QString real = QStandardPaths::findExecutable("tiffsplit");
        QVERIFY(!real.isEmpty());
        QFile fake(m_dir->filePath("bin/tiffsplit"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        // Started without arguments, it is the run's check that the tool starts, and answers at once.
        fake.write("#!/bin/sh\n[ $# -eq 0 ] && exec '" + real.toUtf8() + "'\nfor i in $(seq 600); do [ -e '" + marker.toUtf8() + "' ] && exec '" + real.toUtf8()
                   + "' \"$@\"; sleep 0.1; done\nexit 1\n");
        fake.close();
        // The owner must be able to execute it, or the PATH lookup cannot start it.
        QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        qputenv("PATH", QFile::encodeName(m_dir->filePath("bin")) + ":" + m_path);
    }

    // Read when the test object is built, before any test changes PATH; cleanup writes it back.
    QByteArray m_path = qgetenv("PATH");
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WatchingPlatform> m_platform;
    std::unique_ptr<FakeWindow> m_window;
    std::unique_ptr<SaveGate> m_gate;
    std::unique_ptr<RecordingWordSession> m_recorder;
    // Declared last, so it is destroyed before the objects it refers to.
    std::unique_ptr<BackgroundRun> m_run;
};

// QCoreApplication's thread is the "window's thread" every check compares against.
QTEST_GUILESS_MAIN(BackgroundRunTest)
#include "tst_backgroundrun.moc"
