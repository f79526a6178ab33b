#include "core/nativepath.h"
#include "fixtures/libreofficecheck.h"
#include "fixtures/pagedtiff.h"
#include "fixtures/tiffwriter.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/prctl.h>
#endif

using namespace kestrune;

namespace {

// A guard against a hung program, not a measure of speed.
constexpr int ProgramLimitMs = 600000;

struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString diagnostics;
};

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// The widths of the pictures in a PDF, in the order they appear (pdfimages -list).
QList<int> pictureWidths(const QString &pdf)
{
    QProcess process;
    process.start("pdfimages", {"-list", pdf});
    QList<int> widths;
    if (!process.waitForFinished(ProgramLimitMs) || process.exitCode() != 0)
        return widths;
    // Two heading lines, then "page num type width height ...".
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(2))
        widths.append(line.split(u' ', Qt::SkipEmptyParts).value(3).toInt());
    return widths;
}

} // namespace

// `kestrune --convert` as a script runs it: the real program, no display, the real tools and
// writer, and LibreOffice opening what it wrote.
class BatchEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString missing = test::missingLibreOfficeTools();
        if (!missing.isEmpty())
            QFAIL(qPrintable("Install the test tools first (make test does): " + missing));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        for (const char *folder : {"temp", "in/sub", "out"})
            QVERIFY(QDir(m_dir->path()).mkpath(folder));
    }

    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--version") << "--version" << "Kestrune " KESTRUNE_VERSION "\n";
        QTest::newRow("--help") << "--help" << "--convert";
    }

    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        const ProgramRun run = kestrune({option});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(expected), qPrintable(run.out));
        QCOMPARE(run.diagnostics, QString());
    }

    void usageErrorsExitWithTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown option") << QStringList{"--convert", "--colour", "a.tif"};
        QTest::newRow("no inputs") << QStringList{"--convert", "--output", "out"};
        QTest::newRow("missing output folder") << QStringList{"--convert", "--output", "no-such-folder", "a.tif"};
    }

    void usageErrorsExitWithTwo()
    {
        QFETCH(QStringList, arguments);
        tiff("a.tif", {{40, 30}});
        const ProgramRun run = kestrune(arguments);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.out, QString());
        QVERIFY2(run.diagnostics.startsWith("kestrune: ") && run.diagnostics.count(u'\n') == 1,
                 qPrintable(run.diagnostics));
        QVERIFY(QDir(m_dir->filePath("out")).isEmpty());
    }

    // Before any page is converted: the window without a display, and an output folder that
    // cannot take the documents.
    void refusedBeforeConverting_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("the window without a display") << QStringList{} << "use kestrune --convert";
        QTest::newRow("a read-only output folder") << QStringList{"--convert", "--output", "out", "a.tif"}
                                                   << "cannot write into the output folder";
    }

    void refusedBeforeConverting()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        tiff("a.tif", {{40, 30}});
        QVERIFY(QFile::setPermissions(m_dir->filePath("out"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const ProgramRun run = kestrune(arguments, AccessOverride::Dropped);
        QVERIFY(QFile::setPermissions(m_dir->filePath("out"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.diagnostics.startsWith("kestrune: ") && run.diagnostics.count(u'\n') == 1,
                 qPrintable(run.diagnostics));
        QVERIFY2(run.diagnostics.contains(message), qPrintable(run.diagnostics));
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    // A missing input is named once as missing, and the others still make their document.
    void missingInputIsNamedAndTheRestConverted()
    {
        const ProgramRun run = kestrune({"--convert", "--output", "out", tiff("a.tif", {{40, 30}}), "gone.tif"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.diagnostics.count("gone.tif"), 1);
        QVERIFY2(run.diagnostics.contains(native(m_dir->filePath("gone.tif")) + ": No such file\n"),
                 qPrintable(run.diagnostics));
        QVERIFY(QFile::exists(m_dir->filePath("out/convert_result.doc")));
    }

    // A file cut short at any kind of place gave fewer pages than it says it has, or none: never
    // "ok", always with the reason, and the run ends with problems.
    void aFileCutShortIsNeverWhole_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("reason");
        using pagedtiff::Order;
        const pagedtiff::File dataFirst = pagedtiff::write(3, Order::DataFirst);
        const pagedtiff::File directoriesFirst = pagedtiff::write(3, Order::DirectoriesFirst);
        QTest::newRow("inside page 3's pixels, its directory after them")
            << dataFirst.bytes.left(dataFirst.pages.at(2).strip + 100) << "partial" << "the file ends before page 3";
        QTest::newRow("inside page 3's directory")
            << dataFirst.bytes.left(dataFirst.pages.at(2).directory + 20) << "partial" << "the file ends before page 3";
        QTest::newRow("inside page 2's next offset")
            << dataFirst.bytes.left(dataFirst.pages.at(1).link + 2) << "partial" << "the file ends before page 3";
        QTest::newRow("inside page 3's pixels, the directories before them")
            << directoriesFirst.bytes.left(directoriesFirst.pages.at(2).strip + 100) << "partial" << "page 3: ";
        QTest::newRow("inside page 1's pixels")
            << dataFirst.bytes.left(dataFirst.pages.at(0).strip + 100) << "failed" << "the file ends before page 1";
        QByteArray looped = directoriesFirst.bytes;
        pagedtiff::put32(looped, directoriesFirst.pages.at(2).link, std::uint32_t(directoriesFirst.pages.at(1).directory));
        QTest::newRow("a chain that loops") << looped << "partial" << "page 4's directory is damaged";
    }

    void aFileCutShortIsNeverWhole()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        QFETCH(QString, reason);
        QFile cut(m_dir->filePath("in/cut.tif"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        QCOMPARE(cut.write(bytes), bytes.size());
        cut.close();

        const ProgramRun run = kestrune({"--convert", "--quiet", "--report", "-", "--output", "out", cut.fileName()});
        QCOMPARE(run.exitCode, 1);
        const QJsonObject line = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(line.value("status").toString(), status);
        QVERIFY2(line.value("reason").toString().contains(reason), qPrintable(run.out));
        QVERIFY(line.value("placed").toInt() < line.value("pages").toInt());
    }

    // What a page was converted without comes from the converter into the report, and fails nothing.
    void aConvertersWarningReachesTheReport()
    {
        const pagedtiff::File turned = pagedtiff::write(2, pagedtiff::Order::DataFirst, 32, 24, {{274, 9}});
        QFile file(m_dir->filePath("in/turned.tif"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(turned.bytes), turned.bytes.size());
        file.close();

        const ProgramRun run = kestrune({"--convert", "--quiet", "--report", "-", "--output", "out", file.fileName()});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject line = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(line.value("status").toString(), QStringLiteral("ok"));
        QCOMPARE(line.value("placed").toInt(), 2);
        const QJsonArray warnings = line.value("warnings").toArray();
        QCOMPARE(warnings.size(), 2);
        for (int page = 1; page <= 2; ++page) {
            const QString warning = warnings.at(page - 1).toString();
            QVERIFY2(warning.startsWith(QStringLiteral("page %1: the Orientation tag holds 9").arg(page)), qPrintable(warning));
        }
    }

    // Names from a NUL-separated list on standard input, split into two shards that together
    // convert every file once.
    void filesFromStandardInputInShards()
    {
        QByteArray list;
        for (const char *name : {"s1.tif", "s2.tif", "s3.tif"}) {
            tiff(name, {{40, 30}});
            list += QByteArray(name) + '\0';
        }
        QStringList converted;
        for (const char *shard : {"1/2", "2/2"}) {
            const ProgramRun run = kestrune({"--convert", "--separate", "--output", "out", "--files-from", "-", "--null",
                                             "--shard", shard},
                                            AccessOverride::Kept, list);
            QCOMPARE(run.exitCode, 0);
            converted += run.out.split(u'\n', Qt::SkipEmptyParts);
        }
        converted.sort();
        QCOMPARE(converted, (QStringList{native(m_dir->filePath("out/s1.doc")), native(m_dir->filePath("out/s2.doc")),
                                         native(m_dir->filePath("out/s3.doc"))}));
    }

    // A tree with repeated names: each document keeps its file's place below the output folder,
    // and a rerun with --existing skip converts only what is missing, saying which it skipped.
    void mirroredRerunConvertsOnlyWhatIsMissing()
    {
        tiff("in/a/x.tif", {{40, 30}});
        tiff("in/b/x.tif", {{50, 30}, {60, 30}});
        tiff("in/b/c/y.tif", {{40, 30}});
        const QStringList arguments{"--convert", "--separate", "--mirror", "--existing", "skip",
                                    "--output",  "out",        "--report", "-",        "in"};
        const QStringList documents{"out/a/x.doc", "out/b/x.doc", "out/b/c/y.doc"};

        const ProgramRun first = kestrune(arguments);
        QVERIFY2(first.exitCode == 0, qPrintable(first.diagnostics));
        for (const QString &document : documents)
            QVERIFY2(QFile::exists(m_dir->filePath(document)), qPrintable(document));
        QCOMPARE(statusesOf(first.out), (QStringList{"ok", "ok", "ok"}));

        QVERIFY(QFile::remove(m_dir->filePath("out/b/x.doc")));
        const ProgramRun second = kestrune(arguments);
        QVERIFY2(second.exitCode == 0, qPrintable(second.diagnostics));
        QStringList statuses = statusesOf(second.out);
        statuses.sort();
        QCOMPARE(statuses, (QStringList{"ok", "skipped", "skipped"}));
        QVERIFY(second.out.contains(native(m_dir->filePath("out/b/x.doc"))));
        QVERIFY(QFile::exists(m_dir->filePath("out/b/x.doc")));
    }

    // Runs at once into one folder: each claims its document's name when it saves, so with
    // "number" every run's document is there afterwards under a name of its own, and with "skip"
    // the first one saved is kept and the others say they skipped it.
    void runsAtOnceNeverReplaceEachOther_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<int>("documents");
        QTest::newRow("number") << "number" << 10;
        QTest::newRow("skip") << "skip" << 1;
    }

    void runsAtOnceNeverReplaceEachOther()
    {
        QFETCH(QString, existing);
        QFETCH(int, documents);
        const QString input = tiff("a.tif", {{40, 30}, {50, 30}});
        std::vector<std::unique_ptr<QProcess>> runs;
        for (int i = 0; i < 10; ++i) {
            auto &process = runs.emplace_back(std::make_unique<QProcess>());
            process->setProcessEnvironment(environment());
            process->setWorkingDirectory(m_dir->path());
            process->start(KESTRUNE_PROGRAM, {"--convert", "--existing", existing, "--output", "out", "--report", "-", input});
        }
        QStringList saved;
        QStringList statuses;
        for (const auto &process : runs) {
            QVERIFY(process->waitForFinished(ProgramLimitMs));
            const QByteArray report = process->readAllStandardOutput();
            QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0,
                     process->readAllStandardError().constData());
            const QJsonObject line = QJsonDocument::fromJson(report.trimmed()).object();
            statuses << line.value("status").toString();
            if (line.value("status").toString() == u"ok")
                saved << line.value("document").toString();
        }
        QCOMPARE(saved.size(), documents);
        QCOMPARE(statuses.count("skipped"), 10 - documents);
        QCOMPARE(QSet<QString>(saved.cbegin(), saved.cend()).size(), documents);
        for (const QString &document : std::as_const(saved))
            QVERIFY2(QFile::exists(document), qPrintable(document));
        QCOMPARE(documentsBelow("out").size(), documents);
        QCOMPARE(QDir(m_dir->filePath("out")).entryList(QDir::Hidden | QDir::Files).filter(".kestrune-"), QStringList());
    }

    // Names are bytes: files named in Latin-1 and with a lone continuation byte, found in a folder
    // named in Latin-1 and listed on standard input, convert into documents under the same bytes,
    // and the report names them so that they can be found again.
    void namesThatAreNotUtf8ConvertUnderTheirOwnBytes()
    {
        const QByteArray root = QFile::encodeName(m_dir->path());
        QVERIFY(::mkdir((root + "/in/sub-\xe9").constData(), 0700) == 0);
        const QList<QPair<QByteArray, QByteArray>> files{{"in/sub-\xe9/lat1-\xe9.tif", "out/lat1-\xe9.doc"},
                                                         {"in/sub/cont-\x80x.tif", "out/cont-\x80x.doc"},
                                                         {"listed-\xe9.tif", "out/listed-\xe9.doc"}};
        for (const auto &[input, document] : files)
            QVERIFY(::rename(QFile::encodeName(tiff("plain.tif", {{40, 30}, {50, 30}})).constData(),
                             (root + '/' + input).constData()) == 0);

        const ProgramRun run = kestrune({"--convert", "--separate", "--output", "out", "--report", "report.json",
                                         "--files-from", "-", "in"},
                                        AccessOverride::Kept, files.at(2).first + '\n');
        QVERIFY2(run.exitCode == 0, qPrintable(run.diagnostics));
        QFile report(m_dir->filePath("report.json"));
        QVERIFY(report.open(QIODevice::ReadOnly));
        QSet<QByteArray> reported;
        for (const QByteArray &line : report.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.isEmpty())
                continue;
            QCOMPARE(object.value("status").toString(), QStringLiteral("ok"));
            reported << pathBytes(object.value("input").toString()) + " > " + pathBytes(object.value("document").toString());
        }
        QSet<QByteArray> expected;
        for (const auto &[input, document] : files) {
            QVERIFY2(::access((root + '/' + document).constData(), F_OK) == 0, document.constData());
            expected << root + '/' + input + " > " + root + '/' + document;
        }
        QCOMPARE(reported, expected);
        // Qt's own removal of the test's folder cannot name these files.
        for (const char *made : {"/in", "/out", "/listed-\xe9.tif"})
            std::filesystem::remove_all((root + made).toStdString());
    }

    // GNU parallel with two job slots over a tree of repeated names, stopped midway and run
    // again: every input ends with exactly one document, the same bytes a single run gives.
    void parallelStoppedAndRerunMatchesOneRun()
    {
        if (QStandardPaths::findExecutable("parallel").isEmpty())
            QSKIP("GNU parallel is not installed (Debian package parallel)");
        QStringList inputs;
        for (int folder = 1; folder <= 4; ++folder) {
            for (int name = 1; name <= 10; ++name) {
                const QString relative = QString("in/d%1/scan%2.tif").arg(folder).arg(name);
                tiff(relative, {{40 + folder, 30 + name}});
                inputs << relative;
            }
        }
        const QStringList options{"--convert", "--separate", "--mirror", "--existing", "skip", "--quiet"};
        const QList<QPair<QString, QString>> epoch{{"SOURCE_DATE_EPOCH", "1700000000"}};

        QVERIFY(QDir(m_dir->path()).mkdir("single"));
        const ProgramRun single = kestrune(options + QStringList{"--output", "single"} + inputs,
                                           AccessOverride::Kept, {}, epoch);
        QVERIFY2(single.exitCode == 0, qPrintable(single.diagnostics));

        // Names from standard input, a job log to resume from, a report per job.
        const QStringList parallelArguments =
            QStringList{"--will-cite", "-X", "-n", "2", "-j2", "--joblog", "convert.log", "--resume", KESTRUNE_PROGRAM}
            + options + QStringList{"--output", "out", "--report", "report-{#}.jsonl", "{}"};
        const QByteArray names = inputs.join('\n').toLocal8Bit() + '\n';
        QProcess stopped;
        QProcessEnvironment variables = environment();
        variables.insert("SOURCE_DATE_EPOCH", "1700000000");
        stopped.setProcessEnvironment(variables);
        stopped.setWorkingDirectory(m_dir->path());
        stopped.start("parallel", parallelArguments);
        QVERIFY(stopped.waitForStarted());
        stopped.write(names);
        stopped.closeWriteChannel();
        // Stopped once some documents are there: parallel starts no more jobs after SIGTERM.
        QTRY_VERIFY_WITH_TIMEOUT(documentsBelow("out").size() >= 8, ProgramLimitMs);
        ::kill(pid_t(stopped.processId()), SIGTERM);
        QVERIFY(stopped.waitForFinished(ProgramLimitMs));
        const qsizetype before = documentsBelow("out").size();
        QVERIFY2(before < inputs.size(), "parallel finished before it could be stopped");

        QProcess rerun;
        rerun.setProcessEnvironment(variables);
        rerun.setWorkingDirectory(m_dir->path());
        rerun.start("parallel", parallelArguments);
        QVERIFY(rerun.waitForStarted());
        rerun.write(names);
        rerun.closeWriteChannel();
        QVERIFY(rerun.waitForFinished(ProgramLimitMs));
        QCOMPARE(rerun.exitCode(), 0);

        // The reports account for every input as converted or as found done.
        QStringList reported;
        for (const QFileInfo &report : QDir(m_dir->path()).entryInfoList({"report-*.jsonl"}, QDir::Files)) {
            QFile file(report.filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (const QByteArray &line : file.readAll().split('\n')) {
                const QJsonObject entry = QJsonDocument::fromJson(line).object();
                if (QStringList{"ok", "skipped"}.contains(entry.value("status").toString()))
                    reported << QDir(m_dir->path()).relativeFilePath(entry.value("input").toString());
            }
        }
        reported.removeDuplicates();
        reported.sort();
        QStringList sortedInputs = inputs;
        sortedInputs.sort();
        QCOMPARE(reported, sortedInputs);

        const QStringList expected = documentsBelow("single");
        QCOMPARE(expected.size(), inputs.size());
        QCOMPARE(documentsBelow("out"), expected);
        for (const QString &document : expected) {
            QFile one(m_dir->filePath("single/" + document));
            QFile split(m_dir->filePath("out/" + document));
            QVERIFY(one.open(QIODevice::ReadOnly) && split.open(QIODevice::ReadOnly));
            QVERIFY2(one.readAll() == split.readAll(), qPrintable(document));
        }
    }

    // A run killed outright (a scheduler's time limit, the out-of-memory killer) has no chance to
    // write anything more: its report already holds one line for each document it finished. The
    // document's rename and its line are two system calls, so a kill that falls between them
    // leaves that one document ahead of its line (a rerun reports it as skipped); never more.
    void killedRunReportsEveryDocumentItFinished()
    {
#ifdef Q_OS_UNIX
        const QString first = tiff("in/d0/scan0.tif", {{40, 30}});
        constexpr int Files = 150;
        for (int i = 1; i < Files; ++i) {
            const QString path = m_dir->filePath(QString("in/d%1/scan%2.tif").arg(i % 5).arg(i));
            QDir().mkpath(QFileInfo(path).path());
            QVERIFY(QFile::copy(first, path));
        }
        for (int attempt = 0; attempt < 3; ++attempt) {
            QDir(m_dir->filePath("out")).removeRecursively();
            QFile::remove(m_dir->filePath("report.jsonl"));
            QVERIFY(QDir(m_dir->path()).mkpath("out"));
            const int killAfter = QRandomGenerator::global()->bounded(1, Files - 20);
            QProcess process;
            process.setProcessEnvironment(environment());
            process.setWorkingDirectory(m_dir->path());
            process.start(KESTRUNE_PROGRAM, {"--convert", "--separate", "--mirror", "--jobs", "2", "--output", "out",
                                             "--report", "report.jsonl", "in"});
            const QString mark = QString("[%1/%2]").arg(killAfter).arg(Files);
            QString diagnostics;
            QEventLoop loop;
            connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
                diagnostics += QString::fromLocal8Bit(process.readAllStandardError());
                if (diagnostics.contains(mark)) {
                    ::kill(pid_t(process.processId()), SIGKILL);
                    loop.quit();
                }
            });
            connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(ProgramLimitMs, &loop, &QEventLoop::quit);
            loop.exec();
            QVERIFY(process.waitForFinished(ProgramLimitMs));
            QVERIFY2(process.exitStatus() == QProcess::CrashExit, qPrintable("not killed: " + diagnostics));

            const QStringList documents = documentsBelow("out");
            QStringList reported;
            for (const QJsonObject &line : reportLines("report.jsonl")) {
                QCOMPARE(line.value("status").toString(), QString("ok"));
                const QString document = QDir(m_dir->filePath("out")).relativeFilePath(line.value("document").toString());
                QVERIFY2(documents.contains(document), qPrintable(document));
                reported << document;
            }
            QCOMPARE(QSet<QString>(reported.cbegin(), reported.cend()).size(), reported.size());
            QVERIFY2(reported.size() >= documents.size() - 1,
                     qPrintable(QString("%1 documents, %2 lines").arg(documents.size()).arg(reported.size())));
            // Killed midway, with documents saved.
            QVERIFY2(documents.size() >= killAfter - 2 && documents.size() < Files, qPrintable(mark));
        }
#else
        QSKIP("Killing a process this way needs POSIX signals");
#endif
    }

    // Where a report line or a skipping rerun will take a document under its name as converted,
    // the document is on the disk before it gets that name: a machine that fails leaves it whole
    // or absent, never empty. Other runs leave the writing to the system, for speed.
    void trustedDocumentsReachTheDiskBeforeTheirName_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("synced");
        QTest::newRow("report") << QStringList{"--report", "report.jsonl"} << true;
        QTest::newRow("rerun skipping") << QStringList{"--existing", "skip"} << true;
        QTest::newRow("plain") << QStringList{} << false;
    }

    void trustedDocumentsReachTheDiskBeforeTheirName()
    {
#ifdef Q_OS_LINUX
        QFETCH(QStringList, options);
        QFETCH(bool, synced);
        if (QStandardPaths::findExecutable("strace").isEmpty())
            QFAIL("Install the test tools first (make test does): strace");
        tiff("in/a.tif", {{40, 30}, {40, 30}});
        tiff("in/b.tif", {{40, 30}});
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_dir->path());
        process.start("strace", QStringList{"-f", "-y", "-o", "trace.txt", "-e", "trace=fsync,fdatasync,rename,renameat2",
                                            KESTRUNE_PROGRAM, "--convert", "--separate", "--quiet", "--output", "out"}
                                    + options + QStringList{"in/a.tif", "in/b.tif"});
        QVERIFY(process.waitForFinished(ProgramLimitMs));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        QFile traceFile(m_dir->filePath("trace.txt"));
        QVERIFY(traceFile.open(QIODevice::ReadOnly));
        // fsync(7</tmp/…/out/.a.doc.kestrune-Ab12Cd>) = 0, then the rename of that partial name.
        static const QRegularExpression syncOfPartial("f(?:data)?sync\\(\\d+<[^>]*/(\\.[^/>]+\\.doc\\.kestrune-\\w+)>\\) += 0");
        static const QRegularExpression renameOfPartial(
            "rename(?:at2)?\\(.*\"[^\"]*/(\\.[^/\"]+\\.doc\\.kestrune-\\w+)\", .*\"[^\"]*/([^/\"]+\\.doc)\".*\\) += 0");
        QSet<QString> syncedPartials;
        QStringList named, namedSynced, calls;
        // A call another thread interrupted is printed in two parts: "7 rename(… <unfinished ...>"
        // and later "7 <... rename resumed>)   = 0"; each is put together again. The result may stand
        // after a run of blanks.
        static const QRegularExpression resumed("^(\\d+) +<\\.\\.\\. \\w+ resumed>(.*)$");
        QHash<QString, QString> unfinished;
        for (QString line : QString::fromLocal8Bit(traceFile.readAll()).split(u'\n')) {
            if (line.endsWith(QLatin1String(" <unfinished ...>"))) {
                unfinished.insert(line.section(u' ', 0, 0), line.chopped(17));
                continue;
            }
            if (const QRegularExpressionMatch rest = resumed.match(line); rest.hasMatch())
                line = unfinished.take(rest.captured(1)) + rest.captured(2);
            if (line.contains(QLatin1String(".doc")))
                calls << line;
            if (const QRegularExpressionMatch sync = syncOfPartial.match(line); sync.hasMatch())
                syncedPartials.insert(sync.captured(1));
            if (const QRegularExpressionMatch rename = renameOfPartial.match(line); rename.hasMatch()) {
                named << rename.captured(2);
                if (syncedPartials.contains(rename.captured(1)))
                    namedSynced << rename.captured(2);
            }
        }
        QVERIFY2(named == (QStringList{"a.doc", "b.doc"}), qPrintable(calls.join(u'\n')));
        QVERIFY2(namedSynced == (synced ? named : QStringList()), qPrintable(calls.join(u'\n')));
#else
        QSKIP("strace shows a Linux program's system calls");
#endif
    }

    void combinedDocumentKeepsPageOrder_data()
    {
        QTest::addColumn<bool>("withBadFile");
        QTest::newRow("all files good") << false;
        QTest::newRow("a bad file among them") << true;
    }

    void combinedDocumentKeepsPageOrder()
    {
        QFETCH(bool, withBadFile);
        // Full-size pages, each taking a page of its own, each of its own width.
        QStringList inputs{tiff("a.tif", {{600, 800}, {590, 800}}),
                           tiff("b.tif", {{580, 800}, {570, 800}, {560, 800}})};
        if (withBadFile) {
            QFile bad(m_dir->filePath("bad.tif"));
            QVERIFY(bad.open(QIODevice::WriteOnly));
            bad.write("This is not a TIFF file.\n");
            bad.close();
            inputs.insert(1, native(bad.fileName()));
        }

        const ProgramRun run = kestrune(QStringList{"--convert", "--output", "out"} + inputs);
        const QString document = native(m_dir->filePath("out/convert_result.doc"));
        QCOMPARE(run.exitCode, withBadFile ? 1 : 0);
        QCOMPARE(run.out, document + "\n");
        const int files = int(inputs.size());
        QVERIFY2(run.diagnostics.contains(QString("[1/%1] a.tif: 2 pages\n").arg(files)), qPrintable(run.diagnostics));
        QVERIFY2(run.diagnostics.contains(QString("[%1/%1] b.tif: 3 pages\n").arg(files)), qPrintable(run.diagnostics));
        if (withBadFile) {
            QVERIFY2(run.diagnostics.contains(QString("[2/3] bad.tif: no pages")), qPrintable(run.diagnostics));
            // One line for the failed file.
            QCOMPARE(run.diagnostics.count("bad.tif"), 1);
        }

        const QList<test::RenderedDocument> rendered = test::renderWithLibreOffice({document}, m_dir->path());
        QVERIFY2(rendered.at(0).error.isEmpty(), qPrintable(rendered.at(0).error));
        QCOMPARE(rendered.at(0).pages, 5);
        QCOMPARE(rendered.at(0).images, 5);
        // The widths of the pictures show the order of the pages.
        QCOMPARE(pictureWidths(m_dir->filePath("lo-pdf/convert_result.pdf")), (QList<int>{600, 590, 580, 570, 560}));
    }

    void separateDocumentsBesideFilesFromAFolder()
    {
        tiff("in/one.TIF", {{100, 80}});
        tiff("in/two.tiff", {{100, 80}, {120, 80}});
        tiff("in/sub/three.tif", {{100, 80}, {120, 80}, {140, 80}});
        tiff("in/skipped.tif.bak", {{100, 80}});

        const ProgramRun run = kestrune({"--convert", "--separate", "--beside", "--autosize", "in"});
        QCOMPARE(run.exitCode, 0);
        QStringList written = run.out.split(u'\n', Qt::SkipEmptyParts);
        written.sort();
        const QStringList expected{native(m_dir->filePath("in/one.doc")), native(m_dir->filePath("in/sub/three.doc")),
                                   native(m_dir->filePath("in/two.doc"))};
        QCOMPARE(written, expected);
        QCOMPARE(run.diagnostics.count(u'\n'), 3);

        const QList<test::RenderedDocument> rendered = test::renderWithLibreOffice(expected, m_dir->path());
        const QList<int> pages{1, 3, 2};
        for (qsizetype i = 0; i < rendered.size(); ++i) {
            QVERIFY2(rendered.at(i).error.isEmpty(), qPrintable(rendered.at(i).error));
            QCOMPARE(rendered.at(i).pages, pages.at(i));
            QCOMPARE(rendered.at(i).images, pages.at(i));
        }
    }

    // With SOURCE_DATE_EPOCH, converting the same files again gives the same bytes, so an archive
    // can check a conversion by its checksum: also with another number of converters, which share
    // the pages out differently. The pages are large enough for a converter to learn coding tables
    // from one page and use them on the next.
    void sourceDateEpochGivesIdenticalDocuments()
    {
        const QStringList inputs{tiff("a.tif", {{700, 700}, {720, 700}, {700, 720}, {60, 40}}),
                                 tiff("b.tif", {{740, 700}, {40, 30}})};
        QList<QByteArray> documents;
        for (const QString jobs : {"1", "2", "3"}) {
            const QString folder = "jobs" + jobs;
            QVERIFY(QDir(m_dir->path()).mkdir(folder));
            const ProgramRun run = kestrune(QStringList{"--convert", "--quiet", "--jobs", jobs, "--output", folder} + inputs,
                                            AccessOverride::Kept, {}, {{"SOURCE_DATE_EPOCH", "1700000000"}});
            QVERIFY2(run.exitCode == 0, qPrintable(run.diagnostics));
            QFile document(m_dir->filePath(folder + "/convert_result.doc"));
            QVERIFY(document.open(QIODevice::ReadOnly));
            documents << document.readAll();
        }
        QVERIFY(!documents.at(0).isEmpty());
        QVERIFY2(documents.at(0) == documents.at(1), "one converter and two wrote different bytes");
        QVERIFY2(documents.at(0) == documents.at(2), "one converter and three wrote different bytes");
    }

    void quietPrintsNothingOnSuccess()
    {
        const ProgramRun run = kestrune({"--convert", "--quiet", "--output", "out", tiff("a.tif", {{40, 30}})});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.diagnostics, QString());
        QVERIFY(QFile::exists(m_dir->filePath("out/convert_result.doc")));
        // The window's settings are neither read nor written.
        QVERIFY(!QFileInfo::exists(m_dir->filePath("config")));
    }

    void interruptStopsWithoutHalfDocuments_data()
    {
#ifdef Q_OS_UNIX
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("inheritedIgnore");
        QTest::newRow("Ctrl+C") << SIGINT << false;
        QTest::newRow("terminate") << SIGTERM << false;
        QTest::newRow("terminal closed") << SIGHUP << false;
        QTest::newRow("Ctrl+C in a background job") << SIGINT << true;
#endif
    }

    void interruptStopsWithoutHalfDocuments()
    {
#ifdef Q_OS_UNIX
        QFETCH(int, signalNumber);
        QFETCH(bool, inheritedIgnore);
        // Pages big enough that the run is still converting, seconds after its first file, on a
        // busy machine too; one file written and copied keeps the fixture quick.
        QStringList inputs{tiff("in/scan1.tif", {{2480, 3508}, {2470, 3508}, {2460, 3508}})};
        for (int i = 2; i <= 20; ++i) {
            inputs << native(m_dir->filePath(QString("in/scan%1.tif").arg(i)));
            QVERIFY(QFile::copy(inputs.first(), inputs.last()));
        }
        QProcess process;
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(m_dir->path());
        if (inheritedIgnore) {
            // As a shell starts a job with "&": Ctrl+C ignored, which exec keeps.
            process.setChildProcessModifier([] { std::signal(SIGINT, SIG_IGN); });
        }
        process.start(KESTRUNE_PROGRAM, QStringList{"--convert", "--output", "out", "--report", "report.jsonl"} + inputs);
        // Waits for the first file's progress line, or for the program's end, whichever comes first.
        QString diagnostics;
        QEventLoop loop;
        connect(&process, &QProcess::readyReadStandardError, &loop, [&] {
            diagnostics += QString::fromLocal8Bit(process.readAllStandardError());
            if (diagnostics.contains("[1/20]"))
                loop.quit();
        });
        connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(ProgramLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY2(diagnostics.contains("[1/20]") && process.state() == QProcess::Running, qPrintable(diagnostics));

        ::kill(pid_t(process.processId()), signalNumber);
        QVERIFY(process.waitForFinished(ProgramLimitMs));
        diagnostics += QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        if (inheritedIgnore) {
            QCOMPARE(process.exitCode(), 0);
            QVERIFY2(diagnostics.contains("[20/20]"), qPrintable(diagnostics));
            QVERIFY(QFile::exists(m_dir->filePath("out/convert_result.doc")));
        } else {
            QCOMPARE(process.exitCode(), 128 + signalNumber);
            QVERIFY2(diagnostics.contains("kestrune: stopped"), qPrintable(diagnostics));
            QVERIFY2(!diagnostics.contains("[20/20]"), qPrintable(diagnostics));
            // Nothing half-made is left: no document.
            QVERIFY(QDir(m_dir->filePath("out")).isEmpty());
        }
        // One line for every input: none finished when the combined document was not saved.
        QStringList reported;
        for (const QJsonObject &line : reportLines("report.jsonl")) {
            reported << line.value("input").toString();
            QCOMPARE(line.value("status").toString(), inheritedIgnore ? QString("ok") : QString("not converted"));
            if (!inheritedIgnore)
                QCOMPARE(line.value("reason").toString(), QString("the run was stopped"));
        }
        QCOMPARE(reported, inputs);
        // Either way the run's working folder is gone.
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
#else
        QSKIP("Interrupting a process this way needs POSIX signals");
#endif
    }

private:
    QString tiff(const QString &relativePath, const QList<QSize> &pages)
    {
        const QString path = m_dir->filePath(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        if (!fixture::writeGrayTiff(path, pages))
            qFatal("Cannot write the fixture %s", qPrintable(path));
        return native(path);
    }

    // The lines of a report file in the test's folder, each a JSON object.
    QList<QJsonObject> reportLines(const QString &name) const
    {
        QFile file(m_dir->filePath(name));
        QList<QJsonObject> lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                lines << QJsonDocument::fromJson(line).object();
        }
        return lines;
    }

    // The statuses of a report's lines, in their order.
    static QStringList statusesOf(const QString &report)
    {
        QStringList statuses;
        for (const QString &line : report.split(u'\n', Qt::SkipEmptyParts))
            statuses << QJsonDocument::fromJson(line.toUtf8()).object().value("status").toString();
        return statuses;
    }

    // Every document below a folder of the test's, as paths relative to it, sorted.
    QStringList documentsBelow(const QString &folder) const
    {
        QStringList documents;
        const QDir root(m_dir->filePath(folder));
        QDirIterator it(root.path(), {"*.doc"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            documents << root.relativeFilePath(it.next());
        documents.sort();
        return documents;
    }

    // A terminal without any display, with the run's temporary folder and a settings folder
    // of the test's own.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        environment.insert("TEMP", m_dir->filePath("temp"));
        environment.insert("XDG_CONFIG_HOME", m_dir->filePath("config"));
        return environment;
    }

    // As root the program could write into any folder; Dropped runs it as an ordinary user could.
    enum class AccessOverride { Kept, Dropped };

    // Runs the program in the test's folder, with input on its standard input and `extra` added
    // to its environment.
    ProgramRun kestrune(const QStringList &arguments, AccessOverride access = AccessOverride::Kept,
                        const QByteArray &input = {}, const QList<QPair<QString, QString>> &extra = {})
    {
        QProcess process;
        QProcessEnvironment variables = environment();
        for (const auto &[name, value] : extra)
            variables.insert(name, value);
        process.setProcessEnvironment(variables);
        process.setWorkingDirectory(m_dir->path());
#ifdef Q_OS_LINUX
        if (access == AccessOverride::Dropped) {
            process.setChildProcessModifier([] {
                prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
                prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
            });
        }
#endif
        process.start(KESTRUNE_PROGRAM, arguments);
        process.write(input);
        process.closeWriteChannel();
        ProgramRun run;
        if (!process.waitForFinished(ProgramLimitMs)) {
            process.kill();
            process.waitForFinished();
            run.diagnostics = "kestrune did not finish: " + process.errorString();
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        run.diagnostics = QString::fromLocal8Bit(process.readAllStandardError());
        return run;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(BatchEndToEndTest)
#include "tst_batchendtoend.moc"
