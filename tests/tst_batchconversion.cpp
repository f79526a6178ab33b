#include "cli/batchconversion.h"
#include "cli/batchinputs.h"
#include "cli/consoleplatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace kestrune;

Q_DECLARE_METATYPE(kestrune::RunSummary)

// The conversion without a window, short of the run itself (which the end-to-end test drives):
// which files it takes from folders, the lines it prints, and the exit status it ends with.
class BatchConversionTest : public QObject
{
    Q_OBJECT

private slots:
    void collectsFilesInTheGivenOrder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char *name : {"in/a.tif", "in/B.TIFF", "in/notes.txt", "in/~lock.tif", "in/sub/c.tif",
                                 "in/sub/deeper/d.TIF", "other.png"}) {
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path()));
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QString diagnosticsText;
        QTextStream diagnostics(&diagnosticsText);
        ConsolePlatform platform(diagnostics, dir.path());

        const QString explicitFile = native(dir.filePath("other.png"));
        const QString missingFile = native(dir.filePath("missing.tif"));
        const BatchInputs collected =
            collectBatchInputs({explicitFile, native(dir.filePath("in")), missingFile}, "tif", platform);

        // Given files stay where they stand, whatever their extension, and a missing one is kept
        // for the run to report; a folder brings its tree's tif files, "~" lock files left out.
        QCOMPARE(collected.files.size(), 6);
        QCOMPARE(collected.files.first(), explicitFile);
        QCOMPARE(collected.files.last(), missingFile);
        QStringList fromFolder = collected.files.mid(1, 4);
        fromFolder.sort();
        QCOMPARE(fromFolder, (QStringList{native(dir.filePath("in/B.TIFF")), native(dir.filePath("in/a.tif")),
                                          native(dir.filePath("in/sub/c.tif")),
                                          native(dir.filePath("in/sub/deeper/d.TIF"))}));
        QVERIFY(collected.problems.isEmpty());
        QCOMPARE(platform.errorReportCount(), 0);

        const BatchInputs everything = collectBatchInputs({native(dir.filePath("in"))}, "*", platform);
        QCOMPARE(everything.files.size(), 5);
    }

    void progressLines_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one line per file") << false
                                           << "[1/4] a.tif: 3 pages\n"
                                              "[2/4] b.tif: 1 page\n"
                                              "[3/4] bad.tif: no pages (not a readable TIFF file)\n"
                                              "[4/4] cut.tif: 1 of 2 pages\n";
        QTest::newRow("quiet prints none") << true << "";
    }

    void progressLines()
    {
        QFETCH(bool, quiet);
        QFETCH(QString, expected);

        BatchOptions options;
        options.quiet = quiet;
        const QStringList files{at("a.tif"), at("b.tif"), at("bad.tif"), at("cut.tif")};
        QString text;
        QTextStream diagnostics(&text);
        ConsoleRunControls controls(options, files, diagnostics);
        controls.setProgress(25, "Processing: a.tif");
        controls.fileFinished({at("a.tif"), 3, 3});
        controls.fileFinished({at("b.tif"), 1, 1});
        controls.fileFinished({at("bad.tif"), 0, 0});
        controls.fileFinished({at("cut.tif"), 2, 1});
        // The run's end adds nothing: the lines above already tell every file's outcome.
        RunSummary summary;
        summary.accepted = true;
        controls.runEnded(summary);
        QCOMPARE(text, expected);
    }

    void controlsAnswerWithTheOptions_data()
    {
        QTest::addColumn<bool>("separate");
        QTest::addColumn<bool>("autosize");
        QTest::addColumn<bool>("beside");
        QTest::newRow("combined into a folder") << false << false << false;
        QTest::newRow("separate, autosized, beside") << true << true << true;
    }

    void controlsAnswerWithTheOptions()
    {
        QFETCH(bool, separate);
        QFETCH(bool, autosize);
        QFETCH(bool, beside);

        BatchOptions options;
        options.separate = separate;
        options.autosize = autosize;
        options.beside = beside;
        options.outputFolder = beside ? QString() : at("out");
        const QStringList files{at("a.tif"), at("b.tif")};
        QString text;
        QTextStream diagnostics(&text);
        ConsoleRunControls controls(options, files, diagnostics);

        QCOMPARE(controls.itemCount(), 2);
        QCOMPARE(controls.itemText(1), at("a.tif"));
        QCOMPARE(controls.itemText(2), at("b.tif"));
        QCOMPARE(controls.itemText(3), QString());
        QCOMPARE(controls.combineSelected(), !separate);
        QCOMPARE(controls.autosizeSelected(), autosize);
        QCOMPARE(controls.saveToFolderSelected(), !beside);
        QCOMPARE(controls.saveBesideOriginalSelected(), beside);
        QCOMPARE(controls.outputFolderText(), options.outputFolder);

        controls.showMessage("Folder does not exist. Please select another folder.");
        QCOMPARE(text, QString("kestrune: Folder does not exist. Please select another folder.\n"));
    }

    void exitStatus_data()
    {
        QTest::addColumn<RunSummary>("summary");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("problems");
        QTest::addColumn<int>("status");

        const RunSummary good{{{at("a.tif"), 2, 2}, {at("b.tif"), 1, 1}}, {at("out/convert_result.doc")}, {}};
        QTest::newRow("every page placed and saved") << good << 2 << 0 << 0;
        QTest::newRow("a problem was reported") << good << 2 << 1 << 1;
        QTest::newRow("the run ended before the last file") << good << 3 << 0 << 1;

        RunSummary noPages = good;
        noPages.files[1] = {at("b.tif"), 0, 0};
        QTest::newRow("a file without pages") << noPages << 2 << 0 << 1;
        RunSummary fewerPages = good;
        fewerPages.files[0] = {at("a.tif"), 2, 1};
        QTest::newRow("a file with fewer pages") << fewerPages << 2 << 0 << 1;
        RunSummary saveFailed = good;
        saveFailed.documentsFailed = QStringList{at("out/b.doc")};
        QTest::newRow("a save failed") << saveFailed << 2 << 0 << 1;
        RunSummary nothingSaved = good;
        nothingSaved.documentsSaved.clear();
        QTest::newRow("nothing saved") << nothingSaved << 2 << 0 << 1;
    }

    void exitStatus()
    {
        QFETCH(RunSummary, summary);
        QFETCH(int, listed);
        QFETCH(int, problems);
        QFETCH(int, status);
        QCOMPARE(batchExitStatus(summary, listed, problems), status);
    }

private:
    static QString native(const QString &path) { return QDir::toNativeSeparators(path); }
    static QString at(const QString &name) { return native("/no such folder/" + name); }
};

QTEST_GUILESS_MAIN(BatchConversionTest)
#include "tst_batchconversion.moc"
