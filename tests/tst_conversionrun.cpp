#include "convert/conversionrun.h"
#include "core/apperror.h"
#include "support/fakeruncontrols.h"
#include "support/recordingwordsession.h"
#include "support/scriptedplatform.h"
#include "tifffixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestrune;

namespace {

// Every document session of a run forwards to one recorder, so the test sees the whole run.
struct ForwardingSession : WordSession
{
    explicit ForwardingSession(RecordingWordSession &target) : recorder(target) {}
    void start() override { recorder.start(); }
    void addDocument() override { recorder.addDocument(); }
    void addPicture(const QString &f, bool l, bool s) override { recorder.addPicture(f, l, s); }
    void setPictureHeight(qint16 p) override { recorder.setPictureHeight(p); }
    void setPictureWidth(qint16 p) override { recorder.setPictureWidth(p); }
    void insertBreak(qint16 t) override { recorder.insertBreak(t); }
    void saveAs(const SaveAsArguments &a) override { recorder.saveAs(a); }
    void quit() override { recorder.quit(); }
    RecordingWordSession &recorder;
};

} // namespace

class ConversionRunTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath("temp"));
        QVERIFY(QDir(m_dir->path()).mkpath("in"));
        QVERIFY(QDir(m_dir->path()).mkpath("out"));
        m_platform = std::make_unique<ScriptedPlatform>();
        m_platform->environmentValues.insert("TEMP", m_dir->filePath("temp"));
        m_recorder = std::make_unique<RecordingWordSession>();
        m_controls = std::make_unique<FakeRunControls>();
        m_controls->folder = m_dir->filePath("out") + "/";
        m_run = std::make_unique<ConversionRun>(*m_platform, *m_controls,
                                                [this] { return std::make_unique<ForwardingSession>(*m_recorder); });
    }

    void emptyListAndMissingFolderStopEarly()
    {
        m_run->PushButton2_Click();
        QCOMPARE(m_controls->messages, QStringList{"No files added."});

        m_controls->messages.clear();
        m_controls->items << input("a.tif", 1);
        m_controls->folder = m_dir->filePath("nowhere");
        m_run->PushButton2_Click();
        QCOMPARE(m_controls->messages, QStringList{"Folder does not exist. Please select another folder."});
        m_controls->messages.clear();
        m_controls->folder.clear();
        m_run->PushButton2_Click();
        QCOMPARE(m_controls->messages, QStringList{"Folder does not exist. Please select another folder."});

        QVERIFY(m_recorder->calls().isEmpty());
        QVERIFY(m_controls->busyStates.isEmpty());
        QVERIFY(!m_run->isConverting());
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    void besideOriginalIgnoresTheFolderBox()
    {
        m_controls->items << input("a.tif", 1);
        m_controls->folder = m_dir->filePath("nowhere");
        m_controls->toFolder = false;
        m_controls->besideOriginal = true;
        m_run->PushButton2_Click();
        QCOMPARE(m_controls->messages, QStringList{"Done."});
        QCOMPARE(savedNames(), QStringList{m_dir->filePath("in/convert_result.doc")});
    }

    void combinedDocumentSequence_data()
    {
        QTest::addColumn<QList<int>>("pagesPerFile");
        QTest::addColumn<bool>("autosize");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three pages") << QList<int>{3} << false
            << QStringList{"start", "addDocument", "pic 1", "break", "pic 2", "break", "pic 3", "save", "quit"};
        QTest::newRow("two single pages: no break between files") << QList<int>{1, 1} << false
            << QStringList{"start", "addDocument", "pic 1", "pic 1", "save", "quit"};
        QTest::newRow("autosize, height before width") << QList<int>{2} << true
            << QStringList{"start", "addDocument", "pic 1", "height 630", "width 430", "break",
                           "pic 2", "height 630", "width 430", "save", "quit"};
    }

    void combinedDocumentSequence()
    {
        QFETCH(QList<int>, pagesPerFile);
        QFETCH(bool, autosize);
        QFETCH(QStringList, expected);
        for (int i = 0; i < pagesPerFile.size(); ++i)
            m_controls->items << input(QStringLiteral("f%1.tif").arg(i), pagesPerFile.at(i));
        m_controls->autosize = autosize;

        m_run->PushButton2_Click();

        QCOMPARE(summary(), expected);
        QCOMPARE(savedNames(), QStringList{m_dir->filePath("out/convert_result.doc")});
        for (bool existed : m_recorder->pictureFileExisted())
            QVERIFY(existed);
        QCOMPARE(m_controls->messages, QStringList{"Done."});
        QVERIFY(!m_run->isConverting());
    }

    void twelvePagesKeepTheirOrder()
    {
        m_controls->items << input("long.tif", 12);
        m_run->PushButton2_Click();
        QStringList pictures;
        for (const RecordingWordSession::Call &call : m_recorder->calls()) {
            if (call.name == "addPicture")
                pictures << QFileInfo(call.values.at(0).toString()).fileName();
        }
        QStringList expected;
        for (int i = 1; i <= 12; ++i)
            expected << QStringLiteral("image%1.jpg").arg(i);
        QCOMPARE(pictures, expected);
    }

    void separateModeNamesAndSessions()
    {
        QVERIFY(QDir(m_dir->path()).mkpath("in/other"));
        m_controls->combine = false;
        m_controls->items << input("scan.tif", 2) << input("other/scan.tif", 1) << input("archive.2020.tiff", 1)
                          << m_dir->filePath("in/missing.tif");
        m_run->PushButton2_Click();

        QCOMPARE(m_recorder->callTexts().filter(QRegularExpression("^start")).size(), 4);
        QCOMPARE(m_recorder->callTexts().filter(QRegularExpression("^quit")).size(), 4);
        QCOMPARE(savedNames(), (QStringList{m_dir->filePath("out/scan.doc"), m_dir->filePath("out/scan (2).doc"),
                                            m_dir->filePath("out/archive.2020.doc"),
                                            m_dir->filePath("out/missing.doc")}));
        QCOMPARE(m_controls->messages, QStringList{"Done."});
    }

    void namesDifferingOnlyInLetterCaseAreKeptApart()
    {
        QVERIFY(QDir(m_dir->path()).mkpath("in/other"));
        m_controls->combine = false;
        m_controls->items << input("Scan.tif", 1) << input("other/scan.tif", 1);
        m_run->PushButton2_Click();
        QCOMPARE(savedNames(), (QStringList{m_dir->filePath("out/Scan.doc"), m_dir->filePath("out/scan (2).doc")}));
    }

    void itemsRemovedDuringTheRunAreNotConverted()
    {
        m_controls->combine = false;
        m_controls->items << input("a.tif", 1) << input("b.tif", 1) << input("c.tif", 1);
        m_controls->duringProgress = [&] { m_controls->items.removeLast(); };
        m_run->PushButton2_Click();
        QCOMPARE(savedNames(), (QStringList{m_dir->filePath("out/a.doc"), m_dir->filePath("out/b.doc")}));
        QCOMPARE(m_controls->messages, QStringList{"Done."});
    }

    void toolsThatCannotRunAreReportedOnce()
    {
        // A splitter that is executable but no program, as on a system with a broken install.
        QVERIFY(QDir(m_dir->path()).mkpath("fakebin"));
        QFile fake(m_dir->filePath("fakebin/tiffsplit"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("\x7f" "ELF broken");
        fake.close();
        QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_dir->filePath("fakebin")));
        m_controls->items << input("a.tif", 2) << input("b.tif", 1);
        m_run->PushButton2_Click();
        qputenv("PATH", path);

        QCOMPARE(m_platform->shownMessages.size(), 1);
        const QString report = m_platform->shownMessages.first().text;
        QVERIFY2(report.startsWith("Cannot run "), qPrintable(report));
        QVERIFY(report.contains("PushButton2_Click at line 106"));
        QCOMPARE(m_controls->messages, QStringList{"Done."});
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    void outputNeverReplacesAnInput()
    {
        // A listed ".doc" file converted beside itself must not be overwritten by its own result.
        const QString listedDoc = m_dir->filePath("in/notes.doc");
        QFile file(listedDoc);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own document");
        file.close();
        m_controls->combine = false;
        m_controls->toFolder = false;
        m_controls->besideOriginal = true;
        m_controls->items << listedDoc;
        m_run->PushButton2_Click();
        QCOMPARE(savedNames(), QStringList{m_dir->filePath("in/notes (2).doc")});
    }

    void progressPointerAndCleanUp()
    {
        for (int i = 0; i < 4; ++i)
            m_controls->items << input(QStringLiteral("p%1.tif").arg(i), 1);
        m_run->PushButton2_Click();

        QCOMPARE(m_controls->progress, (QList<double>{25, 50, 75, 100, 0}));
        QCOMPARE(m_controls->progressTexts, (QStringList{"Processing: p0.tif", "Processing: p1.tif",
                                                         "Processing: p2.tif", "Processing: p3.tif", "Progress Bar"}));
        QCOMPARE(m_controls->busyStates.first(), true);
        QCOMPARE(m_controls->busyStates.last(), false);
        // The run's private working folder is gone, with every tool and page in it.
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    void secondClickDuringARunDoesNothing()
    {
        m_controls->items << input("a.tif", 2) << input("b.tif", 1);
        int nestedClicks = 0;
        m_controls->duringProgress = [&] {
            if (m_run->isConverting()) {
                ++nestedClicks;
                m_run->PushButton2_Click();
            }
        };
        m_run->PushButton2_Click();
        // Both files and the final reset of the bar happen while the run is still converting.
        QCOMPARE(nestedClicks, 3);
        QCOMPARE(m_controls->messages, QStringList{"Done."});
        QCOMPARE(summary().count("save"), 1);
        QVERIFY(!m_run->isConverting());
    }

    void failingDocumentWriterIsReportedAndTheRunEnds()
    {
        m_recorder->failOperation("start", AppError(429, "The document writer could not be started"));
        m_recorder->failOperation("addDocument", AppError(91, "No document"));
        m_recorder->failOperation("addPicture", AppError(91, "No document"));
        m_recorder->failOperation("insertBreak", AppError(91, "No document"));
        m_recorder->failOperation("saveAs", AppError(91, "No document"));
        m_recorder->failOperation("quit", AppError(91, "No document"));
        m_controls->items << input("a.tif", 2);
        m_run->PushButton2_Click();

        QStringList reportedLines;
        for (const MessageBoxRequest &shown : m_platform->shownMessages) {
            QVERIFY(shown.text.contains("in Orvandel2021/08/31.Form1.PushButton2_Click at line "));
            reportedLines << shown.text.section("at line ", 1).section('\r', 0, 0);
        }
        // Start, add document, two pictures, the break between them, save and quit: each reported.
        QCOMPARE(reportedLines.size(), 7);
        QCOMPARE(m_controls->messages, QStringList{"Done."});
        QVERIFY(!m_run->isConverting());
        QCOMPARE(m_controls->busyStates.last(), false);
    }

private:
    QString input(const QString &name, int pages)
    {
        const QString path = m_dir->filePath("in/" + name);
        QList<QSize> sizes;
        for (int i = 0; i < pages; ++i)
            sizes << QSize(40 + i, 30);
        if (!fixture::writeGrayTiff(path, sizes))
            qFatal("cannot write fixture %s", qPrintable(path));
        return QDir::toNativeSeparators(path);
    }

    QStringList savedNames() const
    {
        QStringList names;
        for (const RecordingWordSession::Call &call : m_recorder->calls()) {
            if (call.name == "saveAs")
                names << call.values.at(0).toString();
        }
        return names;
    }

    QStringList summary() const
    {
        QStringList result;
        for (const RecordingWordSession::Call &call : m_recorder->calls()) {
            if (call.name == "addPicture") {
                result << QStringLiteral("pic %1").arg(call.values.at(0).toString().section("image", -1).section('.', 0, 0));
            } else if (call.name == "insertBreak") {
                result << (call.values.at(0).toInt() == 7 ? "break" : "other break");
            } else if (call.name == "setPictureHeight") {
                result << QStringLiteral("height %1").arg(call.values.at(0).toInt());
            } else if (call.name == "setPictureWidth") {
                result << QStringLiteral("width %1").arg(call.values.at(0).toInt());
            } else if (call.name == "saveAs") {
                result << "save";
            } else {
                result << call.name;
            }
        }
        return result;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedPlatform> m_platform;
    std::unique_ptr<RecordingWordSession> m_recorder;
    std::unique_ptr<FakeRunControls> m_controls;
    std::unique_ptr<ConversionRun> m_run;
};

QTEST_GUILESS_MAIN(ConversionRunTest)
#include "tst_conversionrun.moc"
