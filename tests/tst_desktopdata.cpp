/*
 * Installs the desktop component of the build into a temporary prefix once, in initTestCase, and
 * checks what lands there. Each hicolor PNG size must decode at its size with see-through top
 * corners and a saturated middle, and the scalable icon must read as SVG. desktop-file-validate
 * and appstreamcli must accept the entry and the metainfo without a warning. The entry, the
 * metainfo and the icon files must name each other consistently. runTool runs a program to its end
 * and gathers its merged output, while desktopEntryValue and xmlElementText pull single values out
 * of the installed files by plain line and pattern matching.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The desktop files as `cmake --install` lays them out: where they land, that the desktop's own
// validators accept them, and that they name each other consistently.
class DesktopDataTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void rendersEveryIconSize_data();
    void rendersEveryIconSize();
    void installsScalableIcon();
    void passesValidator_data();
    void passesValidator();
    void entriesNameEachOther();

private:
    // Paths in the tests are relative to the install prefix, e.g.
    // share/applications/kestrune.desktop.
    QString installed(const QString &relativePath) const { return m_prefix->filePath(relativePath); }

    std::unique_ptr<QTemporaryDir> m_prefix;
};

namespace {

const QString DesktopEntry = QStringLiteral("share/applications/kestrune.desktop");
const QString MetaInfo = QStringLiteral("share/metainfo/org.marrowfen.kestrune.metainfo.xml");
const QString ScalableIcon = QStringLiteral("share/icons/hicolor/scalable/apps/kestrune.svg");

// ok is true only when the program started, finished, exited normally and returned 0. output holds
// the program's merged stdout and stderr, or the launch error.
struct ToolRun
{
    bool ok = false;
    QString output;
};

ToolRun runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // Merged channels keep warnings written to stderr in output, where passesValidator looks for
    // them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    // Both waits use Qt's default of 30 seconds; a program that cannot start or takes longer gives
    // "program: error" and ok stays false.
    if (!process.waitForStarted() || !process.waitForFinished()) {
        run.output = program + QStringLiteral(": ") + process.errorString();
        return run;
    }
    run.output = QString::fromLocal8Bit(process.readAll());
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

// The value of KEY in the [Desktop Entry] group.
QString desktopEntryValue(const QString &path, const QString &key)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // Each group header sets or clears the flag, so a key of the same name in a later group, such
    // as a desktop action, is not taken. A missing file or key gives a null string.
    bool inEntryGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Lines are trimmed first, so only the exact form KEY=value matches: "Icon = x" would not,
        // since there is no "=" straight after the key.
        if (line.startsWith(u'['))
            inEntryGroup = line == QStringLiteral("[Desktop Entry]");
        else if (inEntryGroup && line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return QString();
}

// The text of the first element NAME of an XML file, with its attributes in ATTRIBUTES.
QString xmlElementText(const QString &path, const QString &name, const QString &attributes = QString())
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Builds <NAME ATTRIBUTES>text</NAME> with the text trimmed by the surrounding \s* and the
    // lazy group. Only an element with exactly these attributes and no child elements matches,
    // since the text may hold no '<'. E.g. launchable with type="desktop-id" matches <launchable
    // type="desktop-id">kestrune.desktop</launchable>.
    const QRegularExpression element(QStringLiteral("<%1%2>\\s*([^<]*?)\\s*</%1>")
                                         .arg(name, attributes.isEmpty() ? QString() : u' ' + attributes));
    // No match gives an empty captured string, which then fails the comparisons in
    // entriesNameEachOther.
    return element.match(QString::fromUtf8(file.readAll())).captured(1);
}

} // namespace

void DesktopDataTest::initTestCase()
{
    m_prefix = std::make_unique<QTemporaryDir>();
    QVERIFY(m_prefix->isValid());
    // The --component desktop option installs only that component's files, so the checks see just
    // what it lays out. Any failure stops the whole test with cmake's output.
    const ToolRun install = runTool(QStringLiteral(KESTRUNE_CMAKE_COMMAND),
                                    {QStringLiteral("--install"), QStringLiteral(KESTRUNE_BUILD_DIR),
                                     QStringLiteral("--prefix"), m_prefix->path(),
                                     QStringLiteral("--component"), QStringLiteral("desktop")});
    QVERIFY2(install.ok, qPrintable(install.output));
}

void DesktopDataTest::rendersEveryIconSize_data()
{
    QTest::addColumn<int>("size");
    // The row names read like "48x48", the same form as the hicolor folder names.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void DesktopDataTest::rendersEveryIconSize()
{
    QFETCH(int, size);
    const QString path = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/kestrune.png").arg(size));
    QImageReader reader(path);
    // The format is judged from the file's content, so a file of another format under a .png name
    // fails here.
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage icon = reader.read();
    QVERIFY2(!icon.isNull(), qPrintable(path + QStringLiteral(": ") + reader.errorString()));
    QCOMPARE(icon.size(), QSize(size, size));

    // The page stands on a see-through background and holds a coloured picture in its middle.
    QCOMPARE(icon.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(icon.pixelColor(size - 1, 0).alpha(), 0);
    // The centre column, five eighths of the way down: for 48 pixels, the pixel at (24, 30).
    const QColor middle = icon.pixelColor(size / 2, size * 5 / 8);
    QCOMPARE(middle.alpha(), 255);
    // Saturation runs from 0 to 255; above 100 rules out grey, white and black.
    QVERIFY2(middle.hslSaturation() > 100, qPrintable(middle.name()));
}

void DesktopDataTest::installsScalableIcon()
{
    QImageReader reader(installed(ScalableIcon));
    QCOMPARE(reader.format(), QByteArray("svg"));
    // The SVG's own stated size must be 16 x 16.
    QCOMPARE(reader.size(), QSize(16, 16));
    QVERIFY2(!reader.read().isNull(), qPrintable(reader.errorString()));
}

void DesktopDataTest::passesValidator_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");

    // desktop-file-validate takes only the file, which passesValidator appends to the fetched
    // list.
    QTest::newRow("desktop entry") << QStringLiteral("desktop-file-validate") << QStringList() << DesktopEntry;
    QTest::newRow("AppStream metainfo")
        << QStringLiteral("appstreamcli") << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net")}
        << MetaInfo;
}

void DesktopDataTest::passesValidator()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);

    // A missing validator fails the row instead of skipping it, with a hint where to get it.
    QVERIFY2(!QStandardPaths::findExecutable(program).isEmpty(),
             qPrintable(program + QStringLiteral(" is not installed (scripts/install-deps.sh test installs it)")));
    QVERIFY2(QFile::exists(installed(file)), qPrintable(file + QStringLiteral(" was not installed")));
    const ToolRun run = runTool(program, arguments << installed(file));
    QVERIFY2(run.ok, qPrintable(run.output));
    // Warnings do not fail the validators; they are faults all the same.
    QVERIFY2(!run.output.contains(QStringLiteral("warning"), Qt::CaseInsensitive), qPrintable(run.output));
}

void DesktopDataTest::entriesNameEachOther()
{
    const QString entry = installed(DesktopEntry);
    const QString metaInfo = installed(MetaInfo);

    // The Icon value is used as the base name of both a scalable SVG and a 48x48 PNG.
    const QString icon = desktopEntryValue(entry, QStringLiteral("Icon"));
    for (const QString &iconFile : {QStringLiteral("scalable/apps/%1.svg"), QStringLiteral("48x48/apps/%1.png")}) {
        const QString path = QStringLiteral("share/icons/hicolor/") + iconFile.arg(icon);
        QVERIFY2(QFile::exists(installed(path)), qPrintable(QStringLiteral("Icon=%1 but no %2").arg(icon, path)));
    }

    // The menu starts the program the metainfo provides, with the files it is opened with.
    const QString binary = xmlElementText(metaInfo, QStringLiteral("binary"));
    QCOMPARE(binary, QStringLiteral("kestrune"));
    // The entry must start the binary the metainfo names, followed by the %F field code for the
    // files it is opened with.
    QCOMPARE(desktopEntryValue(entry, QStringLiteral("Exec")), binary + QStringLiteral(" %F"));
    QCOMPARE(desktopEntryValue(entry, QStringLiteral("MimeType")), QStringLiteral("image/tiff;"));

    QCOMPARE(xmlElementText(metaInfo, QStringLiteral("launchable"), QStringLiteral("type=\"desktop-id\"")),
             QFileInfo(entry).fileName());
    // The metainfo's id plus ".metainfo.xml" must be its installed file name.
    QCOMPARE(xmlElementText(metaInfo, QStringLiteral("id")) + QStringLiteral(".metainfo.xml"),
             QFileInfo(metaInfo).fileName());
}

QTEST_GUILESS_MAIN(DesktopDataTest)
#include "tst_desktopdata.moc"
