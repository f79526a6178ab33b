/*
 * Installs the built program into a temporary prefix with cmake and builds its Debian package with
 * cpack, both once in initTestCase, then checks the results from the outside. The prefix path, the
 * package path and the list of non-directory entries in the package are kept in members that the
 * later tests only read, so every test depends on initTestCase having succeeded. Every external
 * tool goes through runTool, which merges its output and error streams so that a failed check
 * prints both. The installed program and the unpacked packaged program are each run with the
 * display variables removed from their environment.
 */
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The program as users get it: `cmake --install` into a prefix, and the Debian package that
// `make package` builds, read back with dpkg-deb.
class InstallationTest : public QObject
{
    Q_OBJECT

private slots:
    // Checks for the packaging tools, installs into m_prefix, builds the single package into
    // m_package and lists its files into m_packageFiles; a failed step stops the test case before
    // any other test runs.
    void initTestCase();
    void installsOnlyTheProgramInBin();
    void installedProgramConverts();
    void packageControlFields_data();
    void packageControlFields();
    void packageFiles();
    void packagedProgramRuns();

private:
    // Holds the prefix, the package folder, the unpacked tree and the programs' temp folder;
    // QTemporaryDir removes all of it when the test object is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Set by initTestCase: m_prefix is the cmake install prefix and m_package the full path of the
    // one .deb that cpack produced.
    QString m_prefix;
    QString m_package;
    // Each entry is a path as dpkg-deb -c prints it, beginning with "./"; directory lines are left
    // out.
    QStringList m_packageFiles;
};

namespace {

// A guard against a hung tool, not a measure of speed.
constexpr int ToolLimitMs = 600000;

// Paths relative to the install prefix; packageFiles prepends "./usr/" to look for the same files
// inside the package.
const QStringList IconFiles{
    "share/icons/hicolor/scalable/apps/kestrune.svg", "share/icons/hicolor/16x16/apps/kestrune.png",
    "share/icons/hicolor/22x22/apps/kestrune.png",    "share/icons/hicolor/24x24/apps/kestrune.png",
    "share/icons/hicolor/32x32/apps/kestrune.png",    "share/icons/hicolor/48x48/apps/kestrune.png",
    "share/icons/hicolor/64x64/apps/kestrune.png",    "share/icons/hicolor/128x128/apps/kestrune.png",
    "share/icons/hicolor/256x256/apps/kestrune.png"};

// Some sample names hold spaces, which is why the package listing takes everything after " ./" as
// the path instead of splitting on spaces; installedProgramConverts converts this Samples folder.
const QStringList DataFiles{"share/kestrune/HAND-M.CUR", "share/kestrune/drag.ico",
                            "share/kestrune/Samples/Sample - one page.tif",
                            "share/kestrune/Samples/Sample - three pages.tif",
                            "share/kestrune/Samples/Sample - colour.tif"};

const QStringList DesktopFiles{"share/applications/kestrune.desktop",
                               "share/metainfo/org.marrowfen.kestrune.metainfo.xml"};

// Result of one tool run; exitCode stays -1 when the tool timed out, failed to start or did not
// exit normally, so a comparison with 0 fails in each of those cases.
struct ToolRun
{
    int exitCode = -1;
    QString output;
};

// Runs a program with the given environment and waits up to ToolLimitMs; the merged channels mean
// output holds stdout and stderr interleaved, as a user would see them in a terminal.
ToolRun runTool(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    // waitForFinished also returns false when the program could not be started, so that case ends
    // here too, with Qt's error string in output.
    if (!process.waitForFinished(ToolLimitMs)) {
        // The hung process is killed and waited for again, so no child process is left behind when
        // the test goes on.
        process.kill();
        process.waitForFinished();
        run.output = program + " did not finish: " + process.errorString();
        return run;
    }
    // A crash is reported as -1 rather than as whatever exit code QProcess holds for a crashed
    // process.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// The environment of a terminal without a display, with the run's temporary folder in TEMP.
QProcessEnvironment withoutDisplay(const QString &temp)
{
    // QT_QPA_PLATFORM is removed along with the display variables, so a platform plugin chosen for
    // the test runner itself does not reach the program under test.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    // initTestCase creates this temp folder inside the test's temporary directory before any
    // program runs with it.
    environment.insert("TEMP", temp);
    return environment;
}

// Every file below a folder, relative to it.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // Hidden files are included so that a stray dot file under the prefix is also listed; the sort
    // keeps failure output in a stable order.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// The value of a field in `dpkg-deb -I` output.
QString controlField(const QString &info, const QString &field)
{
    // dpkg-deb -I prints control fields indented by one space; a field that is absent yields an
    // empty string, and the callers' contains checks then fail for any non-empty expected part.
    const QRegularExpression line("^ " + field + ": (.*)$", QRegularExpression::MultilineOption);
    return line.match(info).captured(1).trimmed();
}

} // namespace

void InstallationTest::initTestCase()
{
    // Both dpkg tools are required up front, so a machine without them fails with the install hint
    // instead of a later, less clear packaging error.
    for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps"})
        QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                 qPrintable(QString(tool) + " is not installed (scripts/install-deps.sh test installs dpkg-dev)"));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkpath("temp"));
    // Only the path is chosen here; initTestCase does not create this folder before cmake
    // --install runs.
    m_prefix = m_dir->filePath("prefix");

    // The cmake command and build directory are compile-time macros, so the test installs the same
    // build tree it was built with.
    const ToolRun install = runTool(KESTRUNE_CMAKE_COMMAND, {"--install", KESTRUNE_BUILD_DIR, "--prefix", m_prefix});
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));

    const QString packageFolder = m_dir->filePath("package");
    // cpack reads the build's CPackConfig.cmake and writes into a fresh folder given by -B, so
    // packages left in the build tree never match the search below.
    const ToolRun cpack = runTool(KESTRUNE_CPACK_COMMAND,
                                  {"--config", QString(KESTRUNE_BUILD_DIR) + "/CPackConfig.cmake", "-B", packageFolder});
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
    const QStringList packages = QDir(packageFolder).entryList({"kestrune_*.deb"}, QDir::Files);
    // Exactly one package must match the name pattern, which keeps m_package unambiguous for the
    // later tests.
    QCOMPARE(packages.size(), 1);
    m_package = QDir(packageFolder).filePath(packages.first());

    const ToolRun contents = runTool("dpkg-deb", {"-c", m_package});
    QVERIFY2(contents.exitCode == 0, qPrintable(contents.output));
    // "-rwxr-xr-x root/root 123 2026-01-01 00:00 ./usr/bin/kestrune": the path, which may hold
    // spaces, is the rest of the line from "./".
    for (const QString &line : contents.output.split(u'\n', Qt::SkipEmptyParts)) {
        // Directory lines begin with their mode letter d and are skipped; files and links are
        // kept.
        if (!line.startsWith(u'd'))
            m_packageFiles.append(line.mid(line.indexOf(" ./") + 1));
    }
}

void InstallationTest::installsOnlyTheProgramInBin()
{
    // The bin folder must hold the program and nothing else, hidden entries included, so any other
    // executable installed onto the PATH fails here.
    QCOMPARE(QDir(m_prefix + "/bin").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"kestrune"});
    const QStringList installed = filesBelow(m_prefix);
    for (const QString &file : QStringList{"bin/kestrune"} + DataFiles + DesktopFiles + IconFiles)
        QVERIFY2(installed.contains(file), qPrintable(file + " was not installed"));
    // The converters are programs of their own, off the PATH, run from where they are installed.
    const QStringList converters{"libexec/kestrune/nconvert", "libexec/kestrune/nconvert-text"};
    // Any installed path mentioning nconvert must be one of the two converters, which catches a
    // converter also installed in a second place.
    for (const QString &file : installed) {
        if (file.contains("nconvert"))
            QVERIFY2(converters.contains(file), qPrintable(file));
    }
    for (const QString &converter : converters)
        QVERIFY2(installed.contains(converter), qPrintable(converter));
}

void InstallationTest::installedProgramConverts()
{
    const QString out = m_dir->filePath("out");
    QVERIFY(QDir().mkpath(out));
    // Runs the installed program in command-line mode on the installed samples, with no display;
    // success needs exit code 0 and the combined result document in the output folder.
    const ToolRun run = runTool(m_prefix + "/bin/kestrune",
                                {"--convert", "--quiet", "--output", out, m_prefix + "/share/kestrune/Samples"},
                                withoutDisplay(m_dir->filePath("temp")));
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(QFile::exists(out + "/convert_result.doc"));
}

void InstallationTest::packageControlFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("expected");

    // The expected architecture is whatever dpkg reports for this machine, so the check holds on
    // any build host.
    const ToolRun architecture = runTool("dpkg", {"--print-architecture"});
    QTest::newRow("Package") << "Package" << QStringList{"kestrune"};
    QTest::newRow("Version") << "Version" << QStringList{KESTRUNE_VERSION};
    QTest::newRow("Architecture") << "Architecture" << QStringList{architecture.output.trimmed()};
    QTest::newRow("Section") << "Section" << QStringList{"graphics"};
    // Only the start of the Maintainer value up to the opening angle bracket of the address is
    // checked.
    QTest::newRow("Maintainer") << "Maintainer" << QStringList{"Marrowfen <"};
    QTest::newRow("Description") << "Description" << QStringList{"Word documents"};
    // The window's font and the program's own libraries; the image converter that travels inside
    // it needs only LittleCMS beyond them.
    QTest::newRow("Depends") << "Depends"
                             << QStringList{"fonts-liberation", "libqt6widgets6", "libqt6core6", "libminizip1",
                                            "libtiff6", "liblcms2-2"};
}

void InstallationTest::packageControlFields()
{
    QFETCH(QString, field);
    QFETCH(QStringList, expected);
    // dpkg-deb -I runs once per data row, and each run's output is searched for the one field of
    // that row.
    const ToolRun info = runTool("dpkg-deb", {"-I", m_package});
    QVERIFY2(info.exitCode == 0, qPrintable(info.output));
    const QString value = controlField(info.output, field);
    for (const QString &part : expected)
        QVERIFY2(value.contains(part), qPrintable(field + ": " + value));
}

void InstallationTest::packageFiles()
{
    // Every file the prefix install checks for must also be in the package under ./usr/, which
    // shows the package installs into /usr.
    for (const QString &file : QStringList{"bin/kestrune"} + DataFiles + DesktopFiles + IconFiles)
        QVERIFY2(m_packageFiles.contains("./usr/" + file), qPrintable(file + " is not in the package"));
    const QStringList converters{"./usr/libexec/kestrune/nconvert", "./usr/libexec/kestrune/nconvert-text"};
    for (const QString &converter : converters)
        QVERIFY2(m_packageFiles.contains(converter), qPrintable(converter));
    // Every packaged path must lie under ./usr/, the converters may appear only at their two
    // paths, and the program is the one file in ./usr/bin/.
    for (const QString &file : std::as_const(m_packageFiles)) {
        QVERIFY2(file.startsWith("./usr/"), qPrintable(file));
        if (file.contains("nconvert"))
            QVERIFY2(converters.contains(file), qPrintable(file));
        if (file.startsWith("./usr/bin/"))
            QCOMPARE(file, QString("./usr/bin/kestrune"));
    }
}

void InstallationTest::packagedProgramRuns()
{
    const QString root = m_dir->filePath("unpacked");
    // Unpacks the package's files into a plain folder without installing them, so the packaged
    // program can be run from there.
    const ToolRun unpack = runTool("dpkg-deb", {"-x", m_package, root});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.output));
    const ToolRun version = runTool(root + "/usr/bin/kestrune", {"--version"}, withoutDisplay(m_dir->filePath("temp")));
    QCOMPARE(version.exitCode, 0);
    // The version line must match exactly, trailing newline included, with nothing else on stdout
    // or stderr.
    QCOMPARE(version.output, QString("Kestrune " KESTRUNE_VERSION "\n"));
}

QTEST_GUILESS_MAIN(InstallationTest)
#include "tst_installation.moc"
