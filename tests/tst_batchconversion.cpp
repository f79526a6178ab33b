/*
 * Tests the command-line side of a conversion. collectBatchInputs and listBatchInputs decide which
 * files a run takes from named files, folders, duplicates and a shard, and readInputList parses a
 * list of names. ConsoleRunObserver and BatchReport produce the printed progress lines and JSON
 * lines, and batchRequest, batchExitStatus, shardOf and mirroredFolder map options to choices, an
 * exit status, a share of the list and an output folder. runBatchConversion itself runs twice:
 * with a save that raises SIGINT, and with inputs that give nothing to convert. Expected paths go
 * through native() so they match the platform's separators, and at() makes paths that are never
 * touched on disk.
 */
#include "cli/batchconversion.h"
#include "cli/batchinputs.h"
#include "cli/batchreport.h"
#include "cli/consoleplatform.h"
#include "core/apperror.h"
#include "fixtures/fileaccessoverride.h"
#include "fixtures/forwardingsession.h"
#include "fixtures/tiffwriter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <stop_token>

using namespace kestrune;

// Lets RunSummary serve as a QTest data column in exitStatus_data.
Q_DECLARE_METATYPE(kestrune::RunSummary)

namespace {

// A save that takes Ctrl+C as it starts and then lasts until it is abandoned, or for seconds.
struct InterruptedSave : ForwardingSession
{
    using ForwardingSession::ForwardingSession;

    // Keeps the run's stop token so the wait in saveAs can watch it.
    void abandonSavesOn(std::stop_token stop) override { this->stop = std::move(stop); }
    // Raises SIGINT from the saving thread as a Ctrl+C would. The predicate is always false and
    // nothing notifies the local condition variable, so the wait ends only on a stop request or
    // after 10 s; a stopped save throws before anything reaches the recorder.
    void saveAs(const QString &fileName) override
    {
        std::raise(SIGINT);
        std::mutex mutex;
        std::condition_variable_any abandoned;
        std::unique_lock lock(mutex);
        abandoned.wait_for(lock, stop, std::chrono::seconds(10), [] { return false; });
        if (stop.stop_requested())
            throw AppError(ErrorNumber::PathFileAccess, QStringLiteral("Cannot save: the save was stopped"));
        ForwardingSession::saveAs(fileName);
    }

    std::stop_token stop;
};

} // namespace

// The conversion without a window, short of the run itself (which the end-to-end test drives):
// which files it takes from folders, the lines it prints, and the exit status it ends with.
class BatchConversionTest : public QObject
{
    Q_OBJECT

private slots:
    void collectsFilesInTheGivenOrder()
    {
        // The tree has a non-tif file, a "~" file, nested folders, mixed-case extensions and a
        // file outside "in".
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
        // Three inputs in this order: an existing .png named directly, the folder "in", and a file
        // that does not exist.
        const BatchInputs collected =
            collectBatchInputs({explicitFile, native(dir.filePath("in")), missingFile}, "tif", platform);

        // Given files stay where they stand, whatever their extension, and a missing one is named
        // as missing; a folder brings its tree's tif files, "~" lock files left out.
        QCOMPARE(collected.files.size(), 5);
        QCOMPARE(collected.files.first(), explicitFile);
        QCOMPARE(collected.problems, QStringList{missingFile + ": No such file"});
        // The test does not fix the order inside the folder, so the four files after the named one
        // are sorted first. QStringList::sort is case-sensitive, so "B.TIFF" sorts before "a.tif".
        QStringList fromFolder = collected.files.mid(1, 4);
        fromFolder.sort();
        QCOMPARE(fromFolder, (QStringList{native(dir.filePath("in/B.TIFF")), native(dir.filePath("in/a.tif")),
                                          native(dir.filePath("in/sub/c.tif")),
                                          native(dir.filePath("in/sub/deeper/d.TIF"))}));
        // A missing input is listed in collected.problems, not sent through the platform's error
        // reports.
        QCOMPARE(platform.errorReportCount(), 0);

        // With "*" the six files in the tree give five: the extension no longer filters, but one
        // file is still left out.
        const BatchInputs everything = collectBatchInputs({native(dir.filePath("in"))}, "*", platform);
        QCOMPARE(everything.files.size(), 5);
    }

    // A file named twice, or named and found in a folder given too, is converted once (a second
    // time would only give "NAME (2).doc"), where it came first, with one line that says so.
    void aFileReachedTwiceIsTakenOnce_data()
    {
        // Each list holds paths relative to the temporary folder and is turned into absolute
        // native paths in the test.
        QTest::addColumn<QStringList>("inputs"); // relative to the test's folder
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("repeated");
        QTest::addColumn<QString>("rootOfB"); // the folder b.tif's document is mirrored from
        // "in/./a.tif" counts as the same file as "in/a.tif", and a.tif, reached three times,
        // still gets a single note.
        QTest::newRow("named twice") << QStringList{"in/a.tif", "in/sub/b.tif", "in/a.tif", "in/./a.tif"}
                                     << QStringList{"in/a.tif", "in/sub/b.tif"} << QStringList{"in/a.tif"} << "in";
        // b.tif, named before its folder, keeps first place and takes its own folder as its root.
        // a.tif then comes from "in".
        QTest::newRow("named, then in a folder") << QStringList{"in/sub/b.tif", "in"}
                                                 << QStringList{"in/sub/b.tif", "in/a.tif"} << QStringList{"in/sub/b.tif"}
                                                 << "in/sub";
        QTest::newRow("in a folder, then named") << QStringList{"in", "in/sub/b.tif"}
                                                 << QStringList{"in/a.tif", "in/sub/b.tif"} << QStringList{"in/sub/b.tif"}
                                                 << "in";
        // "in" already reaches everything in "in/sub", so b.tif is a repeat there and keeps "in"
        // as its root.
        QTest::newRow("a folder and one inside it") << QStringList{"in", "in/sub"}
                                                    << QStringList{"in/a.tif", "in/sub/b.tif"} << QStringList{"in/sub/b.tif"}
                                                    << "in";
    }

    void aFileReachedTwiceIsTakenOnce()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, files);
        QFETCH(QStringList, repeated);
        QFETCH(QString, rootOfB);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char *name : {"in/a.tif", "in/sub/b.tif"}) {
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path()));
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QString diagnosticsText;
        QTextStream diagnostics(&diagnosticsText);
        ConsolePlatform platform(diagnostics, dir.path());
        QStringList paths;
        for (const QString &input : std::as_const(inputs))
            paths << absoluteNativePath(input, dir.path());

        const BatchInputs collected = collectBatchInputs(paths, "tif", platform);

        QStringList expectedFiles;
        for (const QString &file : std::as_const(files))
            expectedFiles << native(dir.filePath(file));
        QCOMPARE(collected.files, expectedFiles);
        QStringList expectedNotes;
        for (const QString &file : std::as_const(repeated))
            expectedNotes << native(dir.filePath(file)) + " is named more than once; it is converted once";
        QCOMPARE(collected.notes, expectedNotes);
        QVERIFY(collected.problems.isEmpty());
        // Where it came first decides where --mirror puts its document.
        QCOMPARE(collected.roots.value(native(dir.filePath("in/sub/b.tif"))), native(dir.filePath(rootOfB)));
    }

    // --list-inputs prints exactly the files a conversion with the same options takes: the
    // window's extension rule, the shard, each file once, names as their bytes, NUL-ended with --null.
    void listInputsPrintsWhatARunConverts_data()
    {
        QTest::addColumn<bool>("nullSeparated");
        QTest::addColumn<QString>("shard");
        QTest::addColumn<QStringList>("listed");
        // Three letters take the longer extensions that begin with them, as in the window.
        const QStringList all{"in/a.tif", "in/B.TIFF", "in/c.Tif", "in/scan.tifx", "in/sub/box 6.tiff", "in/sub/d.TIF"};
        QTest::newRow("one a line") << false << "1/1" << all;
        QTest::newRow("NUL-ended") << true << "1/1" << all;
        // Shard "2/2" takes the 2nd, 4th and 6th of the six files: B.TIFF, scan.tifx and
        // sub/d.TIF.
        QTest::newRow("a shard") << true << "2/2" << QStringList{"in/B.TIFF", "in/scan.tifx", "in/sub/d.TIF"};
    }

    void listInputsPrintsWhatARunConverts()
    {
        QFETCH(bool, nullSeparated);
        QFETCH(QString, shard);
        QFETCH(QStringList, listed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char *name : {"in/a.tif", "in/B.TIFF", "in/c.Tif", "in/notes.txt", "in/scan.tifx", "in/old.ti",
                                 "in/sub/box 6.tiff", "in/sub/d.TIF"}) {
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path()));
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // "in/a.tif" is named after the folder that already holds it, so the note about a repeated
        // name is expected in every row, even one whose shard does not list a.tif.
        QStringList arguments{"kestrune", "--list-inputs", "--shard", shard, "in", "in/a.tif"};
        if (nullSeparated)
            arguments << "--null";
        const CommandLine commandLine = parseCommandLine(arguments, dir.path());
        QCOMPARE(commandLine.action, CommandLine::Action::ListInputs);
        QByteArray printed;
        QBuffer outBuffer(&printed);
        QVERIFY(outBuffer.open(QIODevice::WriteOnly));
        QTextStream out(&outBuffer);
        QString diagnosticsText;
        QTextStream diagnostics(&diagnosticsText);
        ConsolePlatform platform(diagnostics, dir.path());

        QCOMPARE(listBatchInputs(commandLine.batch, commandLine.inputs, platform, out, diagnostics), BatchExit::Complete);

        QByteArray expected;
        for (const QString &file : std::as_const(listed))
            expected += QFile::encodeName(native(dir.filePath(file))) + (nullSeparated ? '\0' : '\n');
        QCOMPARE(printed, expected);
        QCOMPARE(diagnosticsText, "kestrune: " + native(dir.filePath("in/a.tif")) + " is named more than once; it is converted once\n");
    }

    // A folder below a given one that may not be read is a problem of the run, named, and the
    // rest of the tree is still collected.
    void unreadableFolderIsAProblem()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char *name : {"in/a.tif", "in/locked/b.tif"}) {
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path()));
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString locked = native(dir.filePath("in/locked"));
        // Takes every permission from "in/locked", so the process cannot list it unless its rights
        // override permissions.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
        QString diagnosticsText;
        QTextStream diagnostics(&diagnosticsText);
        ConsolePlatform platform(diagnostics, dir.path());
        BatchInputs collected;
        bool blocked = false;
        {
            // asOrdinaryUser exists only inside this block, and the permissions are put back just
            // after it.
            FileAccessOverrideDropped asOrdinaryUser;
            // Checks whether the process is really kept out. If it can still list the folder, the
            // test skips instead of failing.
            blocked = !QDir(locked).entryList(QDir::Files).contains("b.tif");
            collected = collectBatchInputs({native(dir.filePath("in"))}, "tif", platform);
        }
        // Restored before any skip or compare can leave the test, so QTemporaryDir can still
        // delete the tree.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!blocked)
            QSKIP("This process reads folders whatever their permissions");
        QCOMPARE(collected.files, QStringList{native(dir.filePath("in/a.tif"))});
        QCOMPARE(collected.problems, QStringList{"Cannot read the folder " + locked + ": Permission denied"});
    }

    void progressLines_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QString>("expected");
        // A file with one page reads "1 page". A file with none reads "no pages" plus its reason,
        // and a short file reads "placed of pages".
        QTest::newRow("one line per file") << false
                                           << "[1/4] a.tif: 3 pages\n"
                                              "[2/4] b.tif: 1 page\n"
                                              "[3/4] bad.tif: no pages (not a TIFF file)\n"
                                              "[4/4] cut.tif: 1 of 2 pages (damaged at page 2)\n";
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
        ConsoleRunObserver observer(options, files.size(), diagnostics);
        // progressChanged adds no line to the expected text.
        observer.progressChanged(25, "Processing: a.tif");
        // FileOutcome is built as input, pages, placed, and an optional problem. For example,
        // {cut.tif, 2, 1, "damaged at page 2"} prints "1 of 2 pages (damaged at page 2)".
        observer.fileFinished({at("a.tif"), 3, 3});
        observer.fileFinished({at("b.tif"), 1, 1});
        observer.fileFinished({at("bad.tif"), 0, 0, "not a TIFF file"});
        observer.fileFinished({at("cut.tif"), 2, 1, "damaged at page 2"});
        // The run's end adds nothing: the lines above already tell every file's outcome.
        RunSummary summary;
        summary.accepted = true;
        observer.runEnded(summary);
        QCOMPARE(text, expected);
    }

    void requestFollowsTheOptions_data()
    {
        QTest::addColumn<bool>("separate");
        QTest::addColumn<bool>("autosize");
        QTest::addColumn<bool>("beside");
        QTest::newRow("combined into a folder") << false << false << false;
        QTest::newRow("separate, autosized, beside") << true << true << true;
    }

    void requestFollowsTheOptions()
    {
        QFETCH(bool, separate);
        QFETCH(bool, autosize);
        QFETCH(bool, beside);

        BatchOptions options;
        options.separate = separate;
        options.autosize = autosize;
        options.beside = beside;
        // Beside the original, no output folder is given, and outputFolder() must come back empty.
        options.outputFolder = beside ? QString() : at("out");
        const QStringList files{at("a.tif"), at("b.tif")};
        QString text;
        QTextStream diagnostics(&text);
        const ConversionRequest request = batchRequest(options, files);
        const RunChoices &choices = *request.choices;

        QCOMPARE(choices.files().size(), 2);
        QCOMPARE(choices.files().value(0), at("a.tif"));
        QCOMPARE(choices.files().value(1), at("b.tif"));
        // value(2) is past the end, so it returns an empty string: two files and no more.
        QCOMPARE(choices.files().value(2), QString());
        QCOMPARE(choices.combine(), !separate);
        QCOMPARE(choices.autosize(), autosize);
        QCOMPARE(choices.destination() == Destination::ChosenFolder, !beside);
        QCOMPARE(choices.destination() == Destination::BesideOriginal, beside);
        QCOMPARE(choices.outputFolder(), options.outputFolder);

        ConsoleRunObserver observer(options, files.size(), diagnostics);
        // showMessage adds "kestrune: " before the text and ends it with a newline.
        observer.showMessage("Folder does not exist. Please select another folder.");
        QCOMPARE(text, QString("kestrune: Folder does not exist. Please select another folder.\n"));
    }

    void exitStatus_data()
    {
        QTest::addColumn<RunSummary>("summary");
        // listed is how many files the run was given; the summary accounts for two.
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("problems");
        QTest::addColumn<int>("status");

        // Status 0 needs every listed file, with all its pages placed, no problem, at least one
        // document saved and none failed. Each row below breaks one of these and gets 1.
        const RunSummary good{{{at("a.tif"), 2, 2}, {at("b.tif"), 1, 1}}, {at("out/convert_result.doc")}, {}};
        QTest::newRow("every page placed and saved") << good << 2 << 0 << 0;
        QTest::newRow("a problem was reported") << good << 2 << 1 << 1;
        // Three files listed, but only two appear in the summary.
        QTest::newRow("the run ended before the last file") << good << 3 << 0 << 1;

        RunSummary noPages = good;
        noPages.files[1] = {at("b.tif"), 0, 0};
        QTest::newRow("a file without pages") << noPages << 2 << 0 << 1;
        RunSummary fewerPages = good;
        fewerPages.files[0] = {at("a.tif"), 2, 1};
        QTest::newRow("a file with fewer pages") << fewerPages << 2 << 0 << 1;
        RunSummary saveFailed = good;
        saveFailed.documentsFailed = {{at("out/b.doc"), "the disk is full: free some space or choose another folder"}};
        QTest::newRow("a save failed") << saveFailed << 2 << 0 << 1;
        RunSummary nothingSaved = good;
        nothingSaved.documentsSaved.clear();
        QTest::newRow("nothing saved") << nothingSaved << 2 << 0 << 1;
        RunSummary stopped = good;
        stopped.stopped = true;
        // A stopped run's status is 128 plus the signal that stopped it. Both rows use the same
        // summary and differ only in the signal.
        QTest::newRow("stopped by Ctrl+C") << stopped << 2 << 0 << 130;
        QTest::newRow("stopped as the terminal closed") << stopped << 2 << 0 << 129;
    }

    void exitStatus()
    {
        QFETCH(RunSummary, summary);
        QFETCH(int, listed);
        QFETCH(int, problems);
        QFETCH(int, status);
        // The signal matters only to a stopped run, whose status is 128 and its number.
        const int stopSignal = status > 128 ? status - 128 : SIGINT;
        QCOMPARE(batchExitStatus(summary, listed, problems, stopSignal), status);
    }

    void inputListNames_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<bool>("nullSeparated");
        QTest::addColumn<QStringList>("expected");

        // Relative names in each list are expected joined to "/base". Absolute names stand as
        // given.
        const QString base = native("/base");
        QTest::newRow("one a line, relative and absolute")
            << QByteArray("a.tif\n/scans/b.tif\nsub/c.tif\n") << false
            << QStringList{native("/base/a.tif"), native("/scans/b.tif"), native("/base/sub/c.tif")};
        // The CR of a CR LF pair is dropped, empty lines give no name, and a last name without a
        // newline is still read.
        QTest::newRow("CR LF, empty lines, no final newline")
            << QByteArray("a.tif\r\n\n\nb.tif") << false << QStringList{native("/base/a.tif"), native("/base/b.tif")};
        // The explicit length keeps the embedded NULs, which the constructor without a length
        // would stop at.
        QTest::newRow("NUL-separated names may hold newlines and spaces")
            << QByteArray("line\nbreak.tif\0 spaced .tif\0", 30) << true
            << QStringList{native("/base/line\nbreak.tif"), native("/base/ spaced .tif")};
        QByteArray many;
        QStringList manyExpected;
        // 9000 names make about 125 KB: 10 lines of 11 bytes, 90 of 12, 900 of 13 and 8000 of 14.
        for (int i = 0; i < 9000; ++i) {
            many += QByteArray("scan-") + QByteArray::number(i) + ".tif\n";
            manyExpected << native(QString("/base/scan-%1.tif").arg(i));
        }
        QTest::newRow("longer than one read") << many << false << manyExpected;
    }

    void inputListNames()
    {
        QFETCH(QByteArray, list);
        QFETCH(bool, nullSeparated);
        QFETCH(QStringList, expected);
        QBuffer buffer(&list);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(readInputList(buffer, nullSeparated, "/base"), expected);
    }

    // Shards 1 to N together take every file exactly once, also when N exceeds the list.
    void shardsCoverTheListOnce_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("count");
        QTest::newRow("7 files in 3 shards") << 7 << 3;
        QTest::newRow("one shard") << 5 << 1;
        QTest::newRow("more shards than files") << 2 << 5;
    }

    void shardsCoverTheListOnce()
    {
        QFETCH(int, files);
        QFETCH(int, count);
        QStringList list;
        for (int i = 0; i < files; ++i)
            list << QString::number(i);
        QStringList joined;
        for (int index = 1; index <= count; ++index) {
            // shardOf takes a 1-based index. Each shard holds at most the rounded-up share: 7
            // files in 3 shards give at most 3 each, and 2 files in 5 shards give at most 1, so
            // some shards are empty.
            const QStringList shard = shardOf(list, index, count);
            QVERIFY(shard.size() <= (files + count - 1) / count);
            joined += shard;
        }
        // Shards may interleave, so the joined list is sorted by number before comparing. Equality
        // then proves each file was taken exactly once.
        std::sort(joined.begin(), joined.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        QCOMPARE(joined, list);
    }

    // Each file is reported once its document's save has ended, in the order files finish; a
    // line tells the whole truth: a page without its text is no success, a failed file names no
    // document, a full disk is said in the system's words, warnings are listed and fail nothing;
    // a stopped run accounts for every input it did not finish, once.
    void reportLines()
    {
        QByteArray lines;
        QBuffer output(&lines);
        QVERIFY(output.open(QIODevice::WriteOnly));
        QStringList inputs;
        for (const char *name : {"kept.tif", "a.tif", "cut.tif", "bad.tif", "text.tif", "warned.tif", "full.tif",
                                 "taken.tif", "raced.tif", "late.tif", "never.tif"})
            inputs << at(name);
        // The report gets every input up front, so runEnded can account for inputs that never
        // finished.
        BatchReport report(output, inputs);
        // FileOutcome is built as input, pages, placed, problem and then the document it went
        // into.
        const auto outcome = [](const char *name, int pages, int placed, const QString &document,
                                const QString &problem = {}) {
            FileOutcome file{at(name), pages, placed, problem, at(document)};
            return file;
        };
        FileOutcome skipped = outcome("kept.tif", 0, 0, "kept.doc", "its document exists and was kept");
        skipped.skipped = true;
        FileOutcome withoutText = outcome("text.tif", 2, 2, "text.doc");
        withoutText.textProblems << "page 2: recognising its text took longer than the 90 seconds a page may take";
        FileOutcome warned = outcome("warned.tif", 1, 1, "text.doc");
        warned.warnings << "page 1: the Orientation tag holds 9, out of its range";
        const QString diskFull = qt_error_string(ENOSPC) + ": free some space or choose another folder";
        // a.tif finishes first, but its line waits until a.doc has ended. kept.tif was skipped and
        // needs no save, so its line comes first.
        report.fileFinished(outcome("a.tif", 3, 3, "a.doc"));
        report.fileFinished(skipped);
        // The document it was meant to be, the path actually saved (empty when nothing was saved),
        // whether an existing file was kept, and the save's error.
        report.documentEnded({at("a.doc"), at("a.doc"), false, {}});
        report.fileFinished(outcome("cut.tif", 4, 2, "combined.doc", "damaged at page 3"));
        report.fileFinished(outcome("bad.tif", 0, 0, "combined.doc", "not a TIFF file"));
        report.documentEnded({at("combined.doc"), at("combined.doc"), false, {}});
        report.fileFinished(withoutText);
        report.fileFinished(warned);
        // text.doc ends both text.tif and warned.tif. text.tif placed 2 of 2 pages but is partial
        // for its text problem. warned.tif stays ok and lists its warning.
        report.documentEnded({at("text.doc"), at("text.doc"), false, {}});
        report.fileFinished(outcome("full.tif", 1, 1, "full.doc"));
        report.documentEnded({at("full.doc"), QString(), false, diskFull});
        // Names another run took while these files were converted.
        report.fileFinished(outcome("taken.tif", 1, 1, "taken.doc"));
        // The report names the path actually saved, "taken (2).doc".
        report.documentEnded({at("taken.doc"), at("taken (2).doc"), false, {}});
        report.fileFinished(outcome("raced.tif", 1, 1, "raced.doc"));
        // The flag marks raced.tif as skipped, with the reason naming the document it kept.
        report.documentEnded({at("raced.doc"), QString(), true, {}});
        report.fileFinished(outcome("late.tif", 2, 2, "late.doc"));
        // late.tif finished, but its document never ended, and never.tif never finished. Each gets
        // one "not converted" line from runEnded, after the rest.
        report.runEnded(true);

        QStringList statuses;
        QStringList reasons;
        QList<QJsonArray> warnings;
        QStringList documents;
        // Each non-empty line must be a JSON object with a warnings array. document is empty
        // exactly for "failed" and "not converted".
        for (const QByteArray &line : lines.split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            QVERIFY2(!object.isEmpty(), line.constData());
            const QString status = object.value("status").toString();
            statuses << QFileInfo(object.value("input").toString()).fileName() + ":" + status;
            reasons << object.value("reason").toString();
            QVERIFY2(object.value("warnings").isArray(), line.constData());
            warnings << object.value("warnings").toArray();
            QCOMPARE(object.value("document").toString().isEmpty(), status == "failed" || status == "not converted");
            documents << QFileInfo(object.value("document").toString()).fileName();
        }
        QCOMPARE(statuses, (QStringList{"kept.tif:skipped", "a.tif:ok", "cut.tif:partial", "bad.tif:failed",
                                        "text.tif:partial", "warned.tif:ok", "full.tif:failed", "taken.tif:ok",
                                        "raced.tif:skipped", "late.tif:not converted", "never.tif:not converted"}));
        QCOMPARE(reasons.at(2), QStringLiteral("damaged at page 3"));
        QCOMPARE(reasons.at(3), QStringLiteral("not a TIFF file"));
        QCOMPARE(reasons.at(4), "no text recognised on " + withoutText.textProblems.first());
        QCOMPARE(reasons.at(5), QString());
        QCOMPARE(warnings.at(5), QJsonArray::fromStringList(warned.warnings));
        QVERIFY(warnings.at(1).isEmpty());
        QCOMPARE(reasons.at(6), "its document was not saved: " + diskFull);
        QCOMPARE(documents.at(7), QStringLiteral("taken (2).doc"));
        QCOMPARE(reasons.at(8), QStringLiteral("its document %1 exists and was kept").arg(at("raced.doc")));
        QCOMPARE(reasons.at(9), QStringLiteral("the run was stopped"));
        QCOMPARE(reasons.at(10), QStringLiteral("the run was stopped"));
    }

    // The save is the one step of a run that does not wait in an event loop: Ctrl+C stops it too.
    void ctrlCDuringTheSaveStopsIt()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char *folder : {"temp", "out"})
            QVERIFY(QDir(dir.path()).mkpath(folder));
        // The run works in TEMP and the test checks that it leaves that folder empty. The guard
        // puts the old value back however the test ends.
        const QByteArray savedTemp = qgetenv("TEMP");
        const auto restore = qScopeGuard([&] { qputenv("TEMP", savedTemp); });
        qputenv("TEMP", QFile::encodeName(dir.filePath("temp")));
        const QString input = dir.filePath("a.tif");
        QVERIFY(fixture::writeGrayTiff(input, {QSize(40, 30)}));
        BatchOptions options;
        options.outputFolder = dir.filePath("out");
        QString outText;
        QString diagnosticsText;
        QTextStream out(&outText);
        QTextStream diagnostics(&diagnosticsText);
        ConsolePlatform platform(diagnostics, dir.path());
        RecordingWordSession recorder;

        // The factory replaces the real session with InterruptedSave, so the signal arrives while
        // a save is under way.
        const int status = runBatchConversion(options, {input}, platform, out, diagnostics,
                                              [&recorder] { return std::make_unique<InterruptedSave>(recorder); });

        // 128 plus SIGINT's number 2 on POSIX systems.
        QCOMPARE(status, 130);
        QVERIFY2(diagnosticsText.contains("kestrune: stopped"), qPrintable(diagnosticsText));
        // The stop reached the waiting save, so saveAs never got to the recorder, nothing landed
        // in "out", and the temporary files were removed.
        QVERIFY(recorder.callTexts().filter("saveAs").isEmpty());
        QVERIFY(QDir(dir.filePath("out")).isEmpty());
        QVERIFY(QDir(dir.filePath("temp")).isEmpty());
    }

    void mirroredFolders_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");
        QTest::newRow("in the root") << "/in" << "/in/a.tif" << "/out";
        // The file's folders below the root are rebuilt under the output folder.
        QTest::newRow("below it") << "/in" << "/in/2024/may/a.tif" << "/out/2024/may";
        // A trailing separator on the root adds no empty level.
        QTest::newRow("root with its separator") << "/in/" << "/in/x/a.tif" << "/out/x";
        // A file outside the root gets the output folder itself.
        QTest::newRow("outside the root stays in the output folder") << "/in" << "/elsewhere/a.tif" << "/out";
    }

    void mirroredFolders()
    {
        QFETCH(QString, root);
        QFETCH(QString, file);
        QFETCH(QString, folder);
        QCOMPARE(mirroredFolder(native("/out"), native(root), native(file)), native(folder));
    }

    // When nothing can be converted, the one line says why: the list was empty, the folders held
    // no such files, or the file named lies where the run may not look.
    void nothingToConvertSaysWhy_data()
    {
        QTest::addColumn<QStringList>("inputs"); // relative to the test's folder
        QTest::addColumn<QString>("filesFrom");
        // Each "D/" is replaced by the test's folder with a native separator before comparing.
        QTest::addColumn<QString>("message");   // "D/" for the test's folder
        QTest::newRow("an empty list") << QStringList() << "empty.txt"
                                       << "no files to convert: the list D/empty.txt names no files";
        QTest::newRow("a folder without tif files") << QStringList{"in"} << ""
                                                    << "no files to convert: the folders given hold no .tif files";
        QTest::newRow("a file in a folder that may not be entered")
            << QStringList{"locked/a.tif"} << "" << "Cannot read D/locked/a.tif: " + qt_error_string(EACCES);
        QTest::newRow("a missing file") << QStringList{"in/gone.tif"} << "" << "D/in/gone.tif: No such file";
    }

    void nothingToConvertSaysWhy()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QString, filesFrom);
        QFETCH(QString, message);
        QTemporaryDir dir;
        for (const char *folder : {"in", "locked", "out"})
            QVERIFY(QDir(dir.path()).mkpath(folder));
        for (const char *name : {"empty.txt", "in/notes.txt", "locked/a.tif"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // WriteOwner alone leaves no read or execute right, so the run can neither list "locked"
        // nor reach a.tif inside it.
        QVERIFY(QFile::setPermissions(dir.filePath("locked"), QFileDevice::WriteOwner));
        // Read and execute rights are given back however the test ends, so QTemporaryDir can
        // delete the folder.
        const auto unlock = qScopeGuard([&] {
            QFile::setPermissions(dir.filePath("locked"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        BatchOptions options;
        options.outputFolder = native(dir.filePath("out"));
        if (!filesFrom.isEmpty())
            options.filesFrom = native(dir.filePath(filesFrom));
        QStringList paths;
        for (const QString &input : std::as_const(inputs))
            paths << native(dir.filePath(input));
        QString outText;
        QString diagnosticsText;
        QTextStream out(&outText);
        QTextStream diagnostics(&diagnosticsText);
        ConsolePlatform platform(diagnostics, dir.path());

        // Lives to the end of the test, so the run meets the permissions as set.
        FileAccessOverrideDropped asOrdinaryUser;
        QCOMPARE(runBatchConversion(options, paths, platform, out, diagnostics), BatchExit::Problems);
        QCOMPARE(diagnosticsText, "kestrune: " + QString(message).replace("D/", native(dir.path() + '/')) + '\n');
        // Nothing at all, hidden entries included, is written to the output folder.
        QCOMPARE(QDir(dir.filePath("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

private:
    // Turns "/" into the platform's separator, so expected text matches printed paths.
    static QString native(const QString &path) { return QDir::toNativeSeparators(path); }
    // Paths under a folder that does not exist, for tests that only pass names around.
    static QString at(const QString &name) { return native("/no such folder/" + name); }
};

QTEST_GUILESS_MAIN(BatchConversionTest)
#include "tst_batchconversion.moc"
