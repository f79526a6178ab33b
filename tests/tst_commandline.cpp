/*
 * Checks the command-line parser by handing it argument lists and comparing the CommandLine it
 * returns: the action chosen, the input paths, the batch settings and, for bad input, the error
 * message. Each test is data-driven, so a `_data` slot fills named rows and the slot of the same
 * name fetches one row at a time and checks it. All rows share one temporary folder, made when the
 * test object is built and filled once by initTestCase. The private parse helper passes that
 * folder as the working folder, so relative names resolve inside it and expected paths can be
 * built with here.
 */
#include "cli/commandline.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrune;

// QTest::addColumn and QFETCH need these enum types registered as metatypes, or the data columns
// of those types will not compile.
Q_DECLARE_METATYPE(CommandLine::Action)
Q_DECLARE_METATYPE(kestrune::ExistingDocuments)
Q_DECLARE_METATYPE(kestrune::TextPlacement)

// Reading the command line: which action, which inputs and options, and the one-line message of
// every usage error. Relative paths are taken from a folder of the test's own.
class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test, so the folder contents it makes are shared by every row below.
    void initTestCase()
    {
        // Every later path is built from m_dir, so an invalid temporary folder would make all
        // expectations meaningless; stopping here reports that once.
        QVERIFY(m_dir.isValid());
        // The "out" folder has to exist because the parser rejects a conversion whose --output
        // folder is missing, as the usageErrors rows show.
        QVERIFY(QDir(m_dir.path()).mkpath("out"));
        // Opening for writing creates an empty plain.txt, which the "output is a file" row needs
        // as an existing path that is not a folder; the QFile closes when it leaves scope.
        QFile file(m_dir.filePath("plain.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Each row lists arguments without the program name, because parse adds it as the first entry.
    void actionsAndInputs_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QStringList>("inputs");

        using A = CommandLine::Action;
        QTest::newRow("nothing opens the window") << QStringList{} << A::OpenWindow << QStringList{};
        // Relative names are made absolute against the working folder and cleaned, so "scans/"
        // loses its trailing slash and "../up.tif" climbs out of it; with m_dir at /tmp/abc that
        // gives /tmp/up.tif.
        QTest::newRow("files and folders open the window with them")
            << QStringList{"a.tif", "scans/", "../up.tif"} << A::OpenWindow
            << QStringList{here("a.tif"), here("scans"), native(QDir::cleanPath(m_dir.path() + "/../up.tif"))};
        // Absolute paths are not rebased, but they are still cleaned, so the doubled slash
        // collapses to one.
        QTest::newRow("absolute paths stay") << QStringList{"/x//y.tif"} << A::OpenWindow << QStringList{native("/x/y.tif")};
        // After "--", option parsing stops, so "--convert" is taken as a file name and the action
        // stays OpenWindow.
        QTest::newRow("a name after -- is a file") << QStringList{"--", "--convert"} << A::OpenWindow
                                                   << QStringList{here("--convert")};
        QTest::newRow("--help") << QStringList{"--help"} << A::ShowHelp << QStringList{};
        QTest::newRow("-h") << QStringList{"-h"} << A::ShowHelp << QStringList{};
        // The help request is chosen even though --convert comes first, so the order of these two
        // flags does not matter.
        QTest::newRow("help wins over a conversion") << QStringList{"--convert", "--help"} << A::ShowHelp << QStringList{};
        QTest::newRow("--version") << QStringList{"--version"} << A::ShowVersion << QStringList{};
        // Asking for the version drops the input names entirely: the expected list is empty even
        // though a.tif was given.
        QTest::newRow("-v") << QStringList{"-v", "a.tif"} << A::ShowVersion << QStringList{};
        QTest::newRow("--convert keeps the order") << QStringList{"--convert", "b.tif", "a.tif"} << A::Convert
                                                   << QStringList{here("b.tif"), here("a.tif")};
        // The list takes a conversion's command line as it is, before its output folder is made.
        QTest::newRow("--list-inputs") << QStringList{"--list-inputs", "--null", "--output", "not yet made", "scans"}
                                       << A::ListInputs << QStringList{here("scans")};
        QTest::newRow("--list-inputs with --convert") << QStringList{"--convert", "--list-inputs", "a.tif"}
                                                      << A::ListInputs << QStringList{here("a.tif")};
    }

    // The error is checked first and printed on failure, so a parse that went wrong shows its
    // message instead of only a mismatched action.
    void actionsAndInputs()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QStringList, inputs);

        const CommandLine commandLine = parse(arguments);
        QVERIFY2(commandLine.error.isEmpty(), qPrintable(commandLine.error));
        QCOMPARE(commandLine.action, action);
        QCOMPARE(commandLine.inputs, inputs);
    }

    void batchOptions_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("separate");
        QTest::addColumn<bool>("autosize");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("quiet");

        // current is the working folder handed to parseCommandLine, which a conversion uses as its
        // output folder when neither --output nor --beside is given.
        const QString current = native(m_dir.path());
        const QString out = here("out");
        QTest::newRow("defaults: combined, current folder, tif") << QStringList{} << false << false << false << current
                                                                 << "tif" << false;
        QTest::newRow("--separate") << QStringList{"--separate"} << true << false << false << current << "tif" << false;
        QTest::newRow("--autosize") << QStringList{"--autosize"} << false << true << false << current << "tif" << false;
        // With --beside no output folder is set at all: the expected value is an empty string, not
        // the working folder.
        QTest::newRow("--beside") << QStringList{"--beside"} << false << false << true << "" << "tif" << false;
        QTest::newRow("--output relative") << QStringList{"--output", "out"} << false << false << false << out << "tif"
                                           << false;
        // The "=" form is accepted and, because the path is cleaned, "out/" gives the same result
        // as "out".
        QTest::newRow("--output=") << QStringList{"--output=out/"} << false << false << false << out << "tif" << false;
        QTest::newRow("-o absolute") << QStringList{"-o", m_dir.filePath("out")} << false << false << false << out
                                     << "tif" << false;
        QTest::newRow("--extension as given") << QStringList{"--extension", "TIFF"} << false << false << false << current
                                              << "TIFF" << false;
        // A leading dot is removed, while letter case is kept as typed, as the "TIFF" row shows.
        QTest::newRow("--extension with its dot") << QStringList{"--extension", ".png"} << false << false << false
                                                  << current << "png" << false;
        QTest::newRow("--extension *") << QStringList{"--extension", "*"} << false << false << false << current << "*"
                                       << false;
        QTest::newRow("--quiet") << QStringList{"--quiet"} << false << false << false << current << "tif" << true;
        QTest::newRow("-q") << QStringList{"-q"} << false << false << false << current << "tif" << true;
        QTest::newRow("everything at once")
            << QStringList{"--separate", "--autosize", "--beside", "--extension", "jpg", "--quiet"} << true << true
            << true << "" << "jpg" << true;
    }

    // Every row is run as a conversion of the single input scan.tif, so only the options differ
    // between rows.
    void batchOptions()
    {
        QFETCH(QStringList, options);
        QFETCH(bool, separate);
        QFETCH(bool, autosize);
        QFETCH(bool, beside);
        QFETCH(QString, outputFolder);
        QFETCH(QString, extension);
        QFETCH(bool, quiet);

        // The options sit between --convert and the input, which also shows that options may come
        // before file names.
        const CommandLine commandLine = parse(QStringList{"--convert"} + options + QStringList{"scan.tif"});
        QVERIFY2(commandLine.error.isEmpty(), qPrintable(commandLine.error));
        QCOMPARE(commandLine.action, CommandLine::Action::Convert);
        QCOMPARE(commandLine.inputs, QStringList{here("scan.tif")});
        QCOMPARE(commandLine.batch.separate, separate);
        QCOMPARE(commandLine.batch.autosize, autosize);
        QCOMPARE(commandLine.batch.beside, beside);
        QCOMPARE(commandLine.batch.outputFolder, outputFolder);
        QCOMPARE(commandLine.batch.extension, extension);
        QCOMPARE(commandLine.batch.quiet, quiet);
    }

    // The default for bilevel pages is Jpeg, and the value is matched without regard to letter
    // case.
    void bilevelOption_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<BilevelFormat>("bilevelPages");

        QTest::newRow("default") << QStringList{} << BilevelFormat::Jpeg;
        QTest::newRow("png") << QStringList{"--bilevel", "png"} << BilevelFormat::Png;
        QTest::newRow("any letter case") << QStringList{"--bilevel=PNG"} << BilevelFormat::Png;
        QTest::newRow("jpeg") << QStringList{"--bilevel", "jpeg"} << BilevelFormat::Jpeg;
    }

    // Only the bilevel setting is compared; the action and inputs are covered by batchOptions.
    void bilevelOption()
    {
        QFETCH(QStringList, options);
        QFETCH(BilevelFormat, bilevelPages);

        const CommandLine commandLine = parse(QStringList{"--convert"} + options + QStringList{"scan.tif"});
        QVERIFY2(commandLine.error.isEmpty(), qPrintable(commandLine.error));
        QCOMPARE(commandLine.batch.bilevelPages, bilevelPages);
    }

    // --ocr-placement takes where the recognised text goes, in any letter case; after, unless given.
    void ocrPlacementOption_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<TextPlacement>("placement");

        QTest::newRow("default") << QStringList{} << TextPlacement::AfterPage;
        QTest::newRow("after") << QStringList{"--ocr-placement", "after"} << TextPlacement::AfterPage;
        QTest::newRow("under") << QStringList{"--ocr-placement", "under"} << TextPlacement::UnderPicture;
        QTest::newRow("any letter case") << QStringList{"--ocr-placement=Under"} << TextPlacement::UnderPicture;
    }

    void ocrPlacementOption()
    {
        QFETCH(QStringList, options);
        QFETCH(TextPlacement, placement);
        // The placement option is only accepted together with --ocr, so the parse runs with a
        // TESSDATA_PREFIX folder of its own that holds an empty eng.traineddata file, independent
        // of how the machine is set up.
        QTemporaryDir data;
        QFile language(data.filePath("eng.traineddata"));
        QVERIFY(language.open(QIODevice::WriteOnly));
        // The previous value is saved before it is overwritten so the guard below can put it back.
        const QByteArray before = qgetenv("TESSDATA_PREFIX");
        qputenv("TESSDATA_PREFIX", QFile::encodeName(data.path()));
        // The scope guard restores the variable on every way out of this slot, including an early
        // return from a failed QVERIFY or QCOMPARE.
        const auto restore = qScopeGuard([&] { qputenv("TESSDATA_PREFIX", before); });

        // "eng" matches the file name prepared above, so only the placement decides each row's
        // outcome.
        const CommandLine commandLine = parse(QStringList{"--convert", "--ocr", "eng"} + options + QStringList{"scan.tif"});
        QVERIFY2(commandLine.error.isEmpty(), qPrintable(commandLine.error));
        QCOMPARE(commandLine.batch.ocrPlacement, placement);
    }

    // A shard is K/N with K counted from 1, and jobs set to 0 stands for one converter per core.
    void listShardAndJobOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("filesFrom");
        QTest::addColumn<bool>("nullSeparated");
        QTest::addColumn<int>("shardIndex");
        QTest::addColumn<int>("shardCount");
        QTest::addColumn<int>("jobs");

        // Without these options there is no list file, the shard is 1/1 (the whole list) and jobs
        // is 0.
        QTest::newRow("defaults: no list, the whole list, one converter per core")
            << QStringList{"a.tif"} << "" << false << 1 << 1 << 0;
        QTest::newRow("a list instead of names") << QStringList{"--files-from", "list.txt"} << here("list.txt") << false
                                                 << 1 << 1 << 0;
        // "-" names standard input and is kept as given rather than being resolved against the
        // working folder, unlike "list.txt" in the row above.
        QTest::newRow("standard input, NUL-separated") << QStringList{"--files-from=-", "--null"} << "-" << true << 1
                                                       << 1 << 0;
        QTest::newRow("a shard") << QStringList{"--shard", "3/8", "a.tif"} << "" << false << 3 << 8 << 0;
        // The index may equal the count, since shards are numbered 1 to N.
        QTest::newRow("the last shard") << QStringList{"--shard=8/8", "a.tif"} << "" << false << 8 << 8 << 0;
        QTest::newRow("jobs") << QStringList{"--jobs", "3", "a.tif"} << "" << false << 1 << 1 << 3;
    }

    void listShardAndJobOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, filesFrom);
        QFETCH(bool, nullSeparated);
        QFETCH(int, shardIndex);
        QFETCH(int, shardCount);
        QFETCH(int, jobs);

        const CommandLine commandLine = parse(QStringList{"--convert"} + arguments);
        QVERIFY2(commandLine.error.isEmpty(), qPrintable(commandLine.error));
        QCOMPARE(commandLine.batch.filesFrom, filesFrom);
        QCOMPARE(commandLine.batch.nullSeparated, nullSeparated);
        QCOMPARE(commandLine.batch.shardIndex, shardIndex);
        QCOMPARE(commandLine.batch.shardCount, shardCount);
        QCOMPARE(commandLine.batch.jobs, jobs);
    }

    // Defaults are: replace existing documents, no mirroring, no document name and no report.
    void existingMirrorNameAndReport_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<ExistingDocuments>("existing");
        QTest::addColumn<bool>("mirror");
        QTest::addColumn<QString>("documentName");
        QTest::addColumn<QString>("report");

        using E = ExistingDocuments;
        QTest::newRow("defaults") << QStringList{} << E::Replace << false << "" << "";
        QTest::newRow("skip") << QStringList{"--existing", "skip"} << E::Skip << false << "" << "";
        // "number" maps to KeepBoth, and matching ignores letter case, so "NUMBER" is accepted.
        QTest::newRow("number") << QStringList{"--existing=NUMBER"} << E::KeepBoth << false << "" << "";
        QTest::newRow("mirror") << QStringList{"--separate", "--mirror"} << E::Replace << true << "" << "";
        // A name without the .doc ending gets it appended; the next row shows that an ending in
        // any letter case is kept as typed and not doubled.
        QTest::newRow("a name gets .doc") << QStringList{"--name", "scans"} << E::Replace << false << "scans.doc" << "";
        QTest::newRow("a name with .doc") << QStringList{"--name", "Week 3.DOC"} << E::Replace << false << "Week 3.DOC"
                                          << "";
        QTest::newRow("report to a file") << QStringList{"--report", "r.jsonl"} << E::Replace << false << ""
                                          << here("r.jsonl");
        // "-" for the report means standard output and is not turned into a path, while "r.jsonl"
        // above is resolved against the working folder.
        QTest::newRow("report to standard output") << QStringList{"--report", "-"} << E::Replace << false << "" << "-";
    }

    void existingMirrorNameAndReport()
    {
        QFETCH(QStringList, arguments);
        QFETCH(ExistingDocuments, existing);
        QFETCH(bool, mirror);
        QFETCH(QString, documentName);
        QFETCH(QString, report);

        const CommandLine commandLine = parse(QStringList{"--convert"} + arguments + QStringList{"a.tif"});
        QVERIFY2(commandLine.error.isEmpty(), qPrintable(commandLine.error));
        QCOMPARE(commandLine.batch.existing, existing);
        QCOMPARE(commandLine.batch.mirror, mirror);
        QCOMPARE(commandLine.batch.documentName, documentName);
        QCOMPARE(commandLine.batch.report, report);
    }

    // Each message column is a fragment that the error must contain, not the whole text, except
    // for the two output-folder rows, which spell out the resolved path in full.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        // Unknown options are rejected even without --convert, and the message quotes the option
        // name.
        QTest::newRow("unknown long option") << QStringList{"--frobnicate", "a.tif"} << "frobnicate";
        QTest::newRow("unknown short option") << QStringList{"--convert", "-x", "a.tif"} << "'x'";
        QTest::newRow("unknown option in a conversion") << QStringList{"--convert", "--combine", "a.tif"} << "combine";
        QTest::newRow("no inputs to convert") << QStringList{"--convert", "--separate"} << "at least one file";
        // The message names the absolute, native form of the folder, not the "nowhere" that was
        // typed.
        QTest::newRow("missing output folder") << QStringList{"--convert", "--output", "nowhere", "a.tif"}
                                               << here("nowhere") + " does not exist.";
        QTest::newRow("output is a file") << QStringList{"--convert", "--output", "plain.txt", "a.tif"}
                                          << here("plain.txt") + " is not a folder.";
        // The option is the last argument, so it has no value; the message names the option.
        QTest::newRow("output without its folder") << QStringList{"--convert", "a.tif", "--output"} << "output";
        QTest::newRow("empty output folder") << QStringList{"--convert", "--output=", "a.tif"} << "needs a folder";
        QTest::newRow("output and beside") << QStringList{"--convert", "--output", "out", "--beside", "a.tif"}
                                           << "cannot be used together";
        QTest::newRow("empty extension") << QStringList{"--convert", "--extension", "", "a.tif"} << "--extension";
        QTest::newRow("a lone dot as extension") << QStringList{"--convert", "--extension", ".", "a.tif"}
                                                 << "--extension";
        QTest::newRow("an empty file name") << QStringList{"--convert", "", "a.tif"} << "empty file name";
        QTest::newRow("unknown bilevel format") << QStringList{"--convert", "--bilevel", "gif", "a.tif"}
                                               << "--bilevel takes png or jpeg";
        QTest::newRow("--bilevel without --convert") << QStringList{"--bilevel", "png", "a.tif"}
                                                     << "--bilevel works only";
        QTest::newRow("unknown text placement") << QStringList{"--convert", "--ocr-placement", "beside", "a.tif"}
                                                << "--ocr-placement takes after or under";
        QTest::newRow("text placement without --ocr") << QStringList{"--convert", "--ocr-placement", "under", "a.tif"}
                                                      << "give --ocr LANG as well";
        // Each flag that only makes sense in a conversion gets its own row, and the expected
        // message is built from the flag's own name.
        for (const char *option : {"--separate", "--autosize", "--beside", "--quiet"})
            QTest::addRow("%s without --convert", option) << QStringList{option, "a.tif"}
                                                          << QString(option) + " works only with --convert";
        QTest::newRow("--output without --convert") << QStringList{"--output", "out", "a.tif"} << "--output works only";
        QTest::newRow("--extension without --convert") << QStringList{"--extension", "tif", "dir"}
                                                       << "--extension works only";
        QTest::newRow("--files-from without --convert") << QStringList{"--files-from", "-"} << "--files-from works only";
        QTest::newRow("an empty list name") << QStringList{"--convert", "--files-from="} << "--files-from needs";
        QTest::newRow("--null without a list") << QStringList{"--convert", "--null", "a.tif"} << "--null works only";
        QTest::newRow("--list-inputs of nothing") << QStringList{"--list-inputs"} << "--list-inputs needs at least one";
        // Rows that are rejected cover an index of 0, an index above the count, a missing slash,
        // non-numbers, a count of 0, a negative index and three parts; all give the same message.
        for (const char *shard : {"0/4", "5/4", "2", "a/b", "1/0", "-1/2", "2/4/6"})
            QTest::addRow("shard %s", shard) << QStringList{"--convert", "--shard", shard, "a.tif"} << "--shard takes K/N";
        QTest::newRow("unknown existing") << QStringList{"--convert", "--existing", "keep", "a.tif"} << "--existing takes";
        QTest::newRow("mirror without separate") << QStringList{"--convert", "--mirror", "a.tif"}
                                                 << "--mirror works only with --separate";
        QTest::newRow("mirror beside") << QStringList{"--convert", "--separate", "--mirror", "--beside", "a.tif"}
                                       << "cannot be used together";
        QTest::newRow("name with separate") << QStringList{"--convert", "--separate", "--name", "x", "a.tif"}
                                            << "--name names the combined document";
        QTest::newRow("name with a folder") << QStringList{"--convert", "--name", "out/x.doc", "a.tif"}
                                            << "without a folder";
        QTest::newRow("empty report") << QStringList{"--convert", "--report=", "a.tif"} << "--report needs";
        // Zero, negative and non-numeric job counts are all refused with the same message.
        for (const char *jobs : {"0", "-2", "many"})
            QTest::addRow("jobs %s", jobs) << QStringList{"--convert", "--jobs", jobs, "a.tif"} << "--jobs takes";
    }

    // Every row must end in UsageError with no other action taking over.
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);

        const CommandLine commandLine = parse(arguments);
        QCOMPARE(commandLine.action, CommandLine::Action::UsageError);
        QVERIFY2(commandLine.error.contains(message), qPrintable(commandLine.error));
        // The error must fit on one line, so a message with an embedded newline fails even if it
        // contains the expected fragment.
        QVERIFY2(!commandLine.error.contains(u'\n'), qPrintable(commandLine.error));
    }

    // Each option is searched for together with its value placeholder, so the help text has to
    // spell out arguments such as "<K/N>" exactly as listed here.
    void helpNamesEveryOption()
    {
        const QString help = commandLineHelp();
        for (const char *option : {"--convert", "--list-inputs", "--separate", "--autosize", "--output <DIR>", "--beside",
                                   "--extension <EXT>", "--quiet", "--bilevel <png|jpeg>", "--files-from <FILE>", "--null",
                                   "--shard <K/N>", "--jobs <N>", "--existing <replace|skip|number>", "--mirror",
                                   "--name <NAME>", "--report <FILE>", "--ocr <LANG>", "--ocr-placement <after|under>",
                                   "--help", "--version"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }

private:
    // "kestrune" fills the program-name slot at the start of the list, and the temporary folder is
    // the folder relative paths are resolved against.
    CommandLine parse(const QStringList &arguments) const
    {
        return parseCommandLine(QStringList{"kestrune"} + arguments, m_dir.path());
    }
    // Builds the expected absolute form of a relative name: joined to the temporary folder,
    // cleaned of "..", doubled and trailing slashes, then given native separators, as the parser
    // is expected to produce.
    QString here(const QString &relative) const { return native(QDir::cleanPath(m_dir.filePath(relative))); }
    static QString native(const QString &path) { return QDir::toNativeSeparators(path); }

    // Created when the test object is built, before initTestCase runs, and removed with its
    // contents when the object is destroyed.
    QTemporaryDir m_dir;
};

// Runs the tests with a core application and no GUI; the moc include that follows is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
