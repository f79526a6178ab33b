/*
 * Checks application-error reports: the text built from a handler's location, statement number and
 * description, the warning box that shows it, how a reporting procedure carries on after a failed
 * statement, and the statement numbers at which real failures in start-up, sample loading, folder
 * scanning and conversion are reported. Before each test, init resets the fixture folders and
 * makes a fresh recording session and fake window. For the failure rows, provoke arranges one
 * failure and drives the window, the folder scan or a conversion run against the scripted
 * platform. The test then reads the platform's shown messages back, and a row that cannot be
 * provoked is skipped with the reason provoke returns.
 */
#include "app/mainwindow.h"
#include "app/settingsstore.h"
#include "convert/conversionrun.h"
#include "core/apperror.h"
#include "core/errorreport.h"
#include "filelist/folderscan.h"
#include "fixtures/fakewindow.h"
#include "fixtures/fileaccessoverride.h"
#include "fixtures/forwardingsession.h"
#include "fixtures/nofreefilehandles.h"
#include "fixtures/scriptedplatform.h"
#include "fixtures/tiffwriter.h"
#include "fixtures/windowfixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using namespace kestrune;

namespace {

// The failures the table below provokes, each through the handler that reports it.
enum Failure {
    SettingIsNoChoice,
    DesktopMissing,
    HandPointerUnreadable,
    StoredValueOfAnotherType,
    StoreReadOnly,
    StoreUnreadable,
    StoreIsAFolder,
    SnapshotOverlong,
    FolderListingFails,
    DocumentStepFails,
    EveryDocumentStepFails,
    InputUnreadable,
};

// A well-formed store with every option and the output text, so that failures in the permission
// rows come from file access and not from the content.
const QByteArray GoodStore("[Kestrune]\nOption1=False\nOption2=True\nOption3=False\nOption4=True\n"
                           "Option5=False\nOption6=True\nText1=/stored/out/\n");

} // namespace

class ErrorReportTest : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init()
    {
        // If this check fails, QtTest does not run the test function, so no row works on stale
        // folders.
        QVERIFY(resetFixture({"in", "out", "temp"}));
        // A fresh recorder for each row keeps operations marked to fail by failOperation from
        // carrying over to the next row.
        m_recorder = std::make_unique<RecordingWordSession>();
        m_window = std::make_unique<FakeWindow>();
    }

    // Every handler's location as its reports show it.
    void reportText_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        const auto expected = [](const QString &text) {
            // Every report ends with two carriage returns and the same support request, so the
            // rows compare the whole text.
            return text + "\r\rPlease email screenshot of this message to support@marrowfen.example";
        };
        QTest::newRow("browse button") << Location::ChooseOutputFolder << 104 << "Path not found"
                                       << expected("Path not found\r\nin Orvandel2021/08/31.Form1.PushButton4_Click at line 104");
        QTest::newRow("folder scan tag") << Location::CollectSubfolders << 100 << "x"
                                         << expected("x\r\nin Thornquill2021/08/31.AddFolder.GetSubDirectories2016 at line 100");
        // An empty description still gives the heading, so the text starts straight with "\r\n".
        QTest::newRow("empty description, statement 0") << Location::StartUp << 0 << ""
                                                         << expected("\r\nin Orvandel2021/08/31.Form1.Form_Load at line 0");
    }

    void reportText()
    {
        QFETCH(QString, location);
        QFETCH(int, line);
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QCOMPARE(applicationErrorText(location, line, description), expected);
    }

    // Every reporting handler's location and the procedure name its reports show.
    void everyLocationShowsItsProcedureName_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("procedure");
        const QString form = QStringLiteral("Orvandel2021/08/31.Form1.");
        QTest::newRow("add files") << Location::AddFiles << form + "PushButton1_Click";
        QTest::newRow("start converting") << Location::StartConverting << form + "PushButton2_Click";
        QTest::newRow("convert pages") << Location::ConvertPages << form + "ConvertTIFFtoJPG";
        QTest::newRow("add folder tree") << Location::AddFolderTree << form + "PushButton3_Click";
        QTest::newRow("start-up") << Location::StartUp << form + "Form_Load";
        QTest::newRow("choose output folder") << Location::ChooseOutputFolder << form + "PushButton4_Click";
        QTest::newRow("clear list") << Location::ClearList << form + "PushButton8_Click";
        QTest::newRow("load samples") << Location::LoadSamples << form + "PushButton9_Click";
        QTest::newRow("folder scan") << Location::CollectSubfolders
                                     << QStringLiteral("Thornquill2021/08/31.AddFolder.GetSubDirectories2016");
    }

    void everyLocationShowsItsProcedureName()
    {
        QFETCH(QString, location);
        QFETCH(QString, procedure);
        QVERIFY(applicationErrorText(location, 120, "x").startsWith("x\r\nin " + procedure + " at line 120\r\r"));
    }

    void reportIsWarningWithOkTitledApplicationError()
    {
        ScriptedPlatform platform;
        // The box is requested through the platform, so the scripted platform records it and
        // nothing is shown.
        reportApplicationError(platform, Location::ConvertPages, 130, "Disk full");
        QCOMPARE(platform.shownMessages.size(), 1);
        const MessageBoxRequest &shown = platform.shownMessages.first();
        QCOMPARE(shown.title, QStringLiteral("Application Error"));
        QCOMPARE(shown.icon, MessageIcon::Warning);
        QCOMPARE(shown.buttons, MessageButtons::Ok);
        QVERIFY(shown.text.startsWith("Disk full\r\nin Orvandel2021/08/31.Form1.ConvertTIFFtoJPG at line 130"));
    }

    void procedureGoesOnAfterReportedStatement()
    {
        ScriptedPlatform platform;
        ReportingProcedure proc(platform, Location::StartConverting);
        int value = 1;
        QStringList ran;
        proc.step(100, [&] { ran << "100"; });
        const bool ok = proc.step(102, [&] {
            // The throw leaves the body before the assignment, so value keeps 1 and step returns
            // false.
            throw AppError(76, "Path not found");
            value = 2;
        });
        proc.step(104, [&] { ran << "104"; });
        // A std::exception is reported as well, with its what() text as the description.
        proc.step(106, [&] { throw std::runtime_error("boom"); });
        // A condition that throws is reported and then counts as true, which is why "branch
        // entered" appears in ran.
        if (proc.condition(108, [&]() -> bool { throw AppError(5, "bad condition"); }))
            ran << "branch entered";
        proc.step(110, [&] { ran << "110"; });

        QVERIFY(!ok);
        QCOMPARE(value, 1);
        // Each statement after a failed one still runs, so one failure never ends the procedure.
        QCOMPARE(ran, (QStringList{"100", "104", "branch entered", "110"}));
        // Three reports, from the statements numbered 102, 106 and 108, in that order; the
        // statements that succeed show nothing.
        QCOMPARE(platform.shownMessages.size(), 3);
        QVERIFY(platform.shownMessages.at(0).text.contains("at line 102"));
        QVERIFY(platform.shownMessages.at(1).text.startsWith("boom\r\n"));
        QVERIFY(platform.shownMessages.at(2).text.contains("at line 108"));
    }

    // The statement each handler's failures are reported at, as users see it: the one place the
    // suite pins statement numbers. The other tests check these reports by their location only.
    void failuresAreReportedAtTheirStatement_data()
    {
        // The enum travels as an int because QTest columns need a registered type.
        QTest::addColumn<int>("failure"); // Failure
        QTest::addColumn<QString>("operation"); // of the document writer, for DocumentStepFails
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QList<int>>("lines");

        const QString startUp = QStringLiteral("Orvandel2021/08/31.Form1.Form_Load");
        // The nine start-up statements that report when the store cannot be read at all.
        const QList<int> everyRead{110, 130, 136, 138, 140, 142, 144, 146, 148};
        QTest::newRow("start-up: a setting that is no choice") << int(SettingIsNoChoice) << "" << startUp << QList<int>{144};
        QTest::newRow("start-up: no desktop") << int(DesktopMissing) << "" << startUp << QList<int>{136};
        QTest::newRow("start-up: unreadable hand pointer") << int(HandPointerUnreadable) << "" << startUp << QList<int>{106};
        QTest::newRow("start-up: a stored value of another type") << int(StoredValueOfAnotherType) << "" << startUp
                                                                   << QList<int>{146};
        // A read-only store reports at two statements only, not at any of the reads.
        QTest::newRow("start-up: read-only store") << int(StoreReadOnly) << "" << startUp << QList<int>{110, 130};
        QTest::newRow("start-up: unreadable store") << int(StoreUnreadable) << "" << startUp << everyRead;
        QTest::newRow("start-up: store replaced by a folder") << int(StoreIsAFolder) << "" << startUp << everyRead;

        QTest::newRow("samples: overlong snapshot") << int(SnapshotOverlong) << ""
                                                    << "Orvandel2021/08/31.Form1.PushButton9_Click" << QList<int>{100};
        // Two reports at the same statement, matching the two folders that
        // listFoldersWithoutFileHandles scans.
        QTest::newRow("folder scan: listing fails") << int(FolderListingFails) << ""
                                                    << "Thornquill2021/08/31.AddFolder.GetSubDirectories2016"
                                                    << QList<int>{110, 110};

        const QString run = QStringLiteral("Orvandel2021/08/31.Form1.PushButton2_Click");
        QTest::newRow("run: start") << int(DocumentStepFails) << "start" << run << QList<int>{150};
        QTest::newRow("run: addDocument") << int(DocumentStepFails) << "addDocument" << run << QList<int>{152};
        // Per-picture steps report twice because two.tif has two pages; the page break between
        // them and the document-level steps report once.
        QTest::newRow("run: addPicture") << int(DocumentStepFails) << "addPicture" << run << QList<int>{136, 136};
        QTest::newRow("run: setPictureHeight") << int(DocumentStepFails) << "setPictureHeight" << run << QList<int>{140, 140};
        QTest::newRow("run: setPictureWidth") << int(DocumentStepFails) << "setPictureWidth" << run << QList<int>{142, 142};
        QTest::newRow("run: insertPageBreak") << int(DocumentStepFails) << "insertPageBreak" << run << QList<int>{146};
        QTest::newRow("run: saveAs") << int(DocumentStepFails) << "saveAs" << run << QList<int>{160};
        QTest::newRow("run: quit") << int(DocumentStepFails) << "quit" << run << QList<int>{162};
        // Start, add document, two pictures, the break between them and quit.
        QTest::newRow("run: every document step") << int(EveryDocumentStepFails) << "" << run
                                                  << QList<int>{122, 124, 136, 146, 136, 162};
        QTest::newRow("pages: unreadable file") << int(InputUnreadable) << ""
                                                << "Orvandel2021/08/31.Form1.ConvertTIFFtoJPG" << QList<int>{106};
    }

    void failuresAreReportedAtTheirStatement()
    {
        QFETCH(int, failure);
        QFETCH(QString, operation);
        QFETCH(QString, procedure);
        QFETCH(QList<int>, lines);
        const QString unprovoked = provoke(Failure(failure), operation);
        // A failed check while provoking returns only from the helper that raised it, so the test
        // stops here instead of comparing reports.
        if (QTest::currentTestFailed())
            return;
        if (!unprovoked.isEmpty())
            QSKIP(qPrintable(unprovoked));

        QList<int> reported;
        const QString heading = "\r\nin " + procedure + " at line ";
        for (const MessageBoxRequest &shown : std::as_const(m_platform->shownMessages)) {
            // Any message that is not an application error fails the row.
            QCOMPARE(shown.title, QStringLiteral("Application Error"));
            const qsizetype at = shown.text.indexOf(heading);
            QVERIFY2(at >= 0, qPrintable(shown.text));
            reported << shown.text.mid(at + heading.size()).section('\r', 0, 0).toInt();
        }
        // Both the count and the order of the reports must match.
        QCOMPARE(reported, lines);
    }

private:
    // Makes the failure happen; returns why it cannot where this process cannot provoke it.
    QString provoke(Failure failure, const QString &operation)
    {
        switch (failure) {
        case SettingIsNoChoice:
            // A value that is none of the choices, written to a choice setting.
            m_settings->write(SettingKey::AutosizePictures, "perhaps");
            startWindow();
            return {};
        case DesktopMissing:
            m_platform->desktop.clear();
            startWindow();
            return {};
        case HandPointerUnreadable:
            // Content that is not a cursor, put where start-up loads the hand pointer.
            if (!writeFile(m_platform->program + "/HAND-M.CUR", "not a cursor"))
                qFatal("cannot write the hand pointer");
            startWindow();
            return {};
        case StoredValueOfAnotherType:
            // Entries in other forms than the plain values GoodStore holds, written with owner
            // read and write access so that only their content can fail.
            return startWithStore("[Kestrune]\nOption1=@Variant(\\0\\0\\0\\x7f)\nOption5=yes\n"
                                  "Text1=@ByteArray(\\xff)\nSnapshot=\\x\n",
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        case StoreReadOnly:
            return startWithStore(GoodStore, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        case StoreUnreadable:
            // Write-only for the owner, so every read of the store fails; startWithStore skips the
            // row if this process reads it anyway.
            return startWithStore(GoodStore, QFileDevice::WriteOwner);
        case StoreIsAFolder: {
            // A folder is made where the store file would be, so the store's path exists but
            // cannot be read as a file.
            const QString path = m_dir->filePath("folder.ini");
            if (!QDir().mkpath(path))
                qFatal("cannot make %s", qPrintable(path));
            m_settings = std::make_unique<SettingsStore>(path);
            // Held while the window starts, like the asOrdinaryUser objects in startWithStore and
            // in the unreadable-input case.
            FileAccessOverrideDropped asOrdinaryUser;
            startWindow();
            return {};
        }
        case SnapshotOverlong: {
            if (!QDir().mkpath(m_platform->program + "/Samples"))
                qFatal("cannot make the samples folder");
            m_settings->write(SettingKey::Snapshot, QString(40000, QLatin1Char('x')));
            // startUp runs first, as in startWindow; only then does loadSamples read the overlong
            // snapshot.
            MainWindow form(*m_platform, *m_settings);
            form.startUp();
            form.loadSamples();
            return {};
        }
        case FolderListingFails:
            return listFoldersWithoutFileHandles();
        case DocumentStepFails:
            // Only the named operation throws, so each row isolates one step of the document
            // writer.
            m_recorder->failOperation(operation, AppError(91, "Failed on purpose"));
            m_window->combine = false;
            // Autosize is turned on so the picture height and width steps run for each page.
            m_window->autosize = true;
            m_window->items << input("two.tif", 2);
            convert();
            return {};
        case EveryDocumentStepFails:
            // The size steps are left out, so the expected reports are the steps that still run
            // with every marked step failing.
            for (const char *step : {"start", "addDocument", "addPicture", "insertPageBreak", "saveAs", "quit"})
                m_recorder->failOperation(QLatin1String(step), AppError(91, "No document"));
            m_window->items << input("a.tif", 2);
            convert();
            return {};
        case InputUnreadable: {
            m_window->combine = false;
            m_window->items << input("a.tif", 1) << input("b.tif", 1) << input("c.tif", 1);
            // The middle of three inputs is made write-only; the other two still convert, so
            // exactly one report is expected.
            if (!QFile::setPermissions(m_window->items.at(1), QFileDevice::WriteOwner))
                qFatal("cannot lock the input");
            FileAccessOverrideDropped asOrdinaryUser;
            // If the file still opens, permissions do not bind this process, and the row is
            // skipped with that reason.
            if (QFile(m_window->items.at(1)).open(QIODevice::ReadOnly))
                return QStringLiteral("This process reads files whatever their permissions");
            convert();
            return {};
        }
        }
        // Reached by no enumerator, since each case returns; it gives the function a return on
        // every path.
        return {};
    }

    void startWindow()
    {
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
    }

    QString startWithStore(const QByteArray &content, QFileDevice::Permissions permissions)
    {
        const QString path = m_dir->filePath("damaged.ini");
        if (!writeFile(path, content) || !QFile::setPermissions(path, permissions))
            qFatal("cannot write %s", qPrintable(path));
        m_settings = std::make_unique<SettingsStore>(path);
        FileAccessOverrideDropped asOrdinaryUser;
        // The read probe is needed only when owner read was removed; a read-only store is expected
        // to open.
        if (!(permissions & QFileDevice::ReadOwner) && QFile(path).open(QIODevice::ReadOnly))
            return QStringLiteral("This process reads files whatever their permissions");
        startWindow();
        return {};
    }

    QString listFoldersWithoutFileHandles()
    {
#ifdef Q_OS_LINUX
        QDir root(m_dir->path());
        if (!root.mkpath("first/sub") || !root.mkpath("second/sub"))
            qFatal("cannot make the folders");
        // Both folders are passed in native form, each ending with a separator.
        QStringList scanned{QDir::toNativeSeparators(root.filePath("first")) + QDir::separator(),
                            QDir::toNativeSeparators(root.filePath("second")) + QDir::separator()};
        // Held for the scan, so listing the folders fails.
        NoFreeFileHandles exhausted;
        collectSubfolders(scanned, true, *m_platform);
        return {};
#else
        return QStringLiteral("Needs a file-handle limit to make listing fail");
#endif
    }

    void convert()
    {
        // The run's TEMP points into the fixture's temp folder, which init recreates.
        m_platform->environmentValues.insert("TEMP", m_dir->filePath("temp"));
        m_window->folder = m_dir->filePath("out") + "/";
        // Each session the run opens forwards to the one recorder, so operations marked on
        // m_recorder fail in every session.
        ConversionRun run(*m_platform, *m_window, [this] { return std::make_unique<ForwardingSession>(*m_recorder); });
        run.run(m_window->request());
    }

    QString input(const QString &name, int pages)
    {
        const QString path = m_dir->filePath("in/" + name);
        // Writes a gray TIFF with the given number of 40 by 30 pages.
        if (!fixture::writeGrayTiff(path, QList<QSize>(pages, QSize(40, 30))))
            qFatal("cannot write %s", qPrintable(path));
        return QDir::toNativeSeparators(path);
    }

    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        // True only when the whole content was written.
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }

    std::unique_ptr<RecordingWordSession> m_recorder;
    std::unique_ptr<FakeWindow> m_window;
};

QTEST_MAIN(ErrorReportTest)
#include "tst_errorreport.moc"
