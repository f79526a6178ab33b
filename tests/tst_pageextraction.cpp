/*
 * Drives PageExtraction::ConvertTIFFtoJPG against generated grayscale TIFFs and checks the JPEG
 * pages it leaves in the working folder. Each test gets a fresh ScriptedPlatform whose TEMP points
 * at its own temporary folder, a WorkingFolder built from that platform with the tool files
 * written into it, and an extraction bound to that folder's path. Pages are told apart by their
 * size, so checkImages can match image<n>.jpg to page order and confirm that no split pages or
 * working copies remain. Some tests swap a tool for a shell wrapper around the real one to force
 * failures the extraction must recover from, and ImageCounter is set or read directly to check
 * numbering.
 */
#include "jpegreader.h"
#include "tifffixture.h"

#include "convert/pageextraction.h"
#include "convert/toolpayloads.h"
#include "convert/workingfolder.h"
#include "support/scriptedplatform.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kestrune;

class PageExtractionTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pagesBecomeNumberedImages_data();
    void pagesBecomeNumberedImages();
    void nextFileContinuesNumbering();
    void awkwardInputNames_data();
    void awkwardInputNames();
    void inputWithoutPagesGivesNothing_data();
    void inputWithoutPagesGivesNothing();
    void plantedFilesAreNeverUsed();
    void unreadablePageFallsBackToWorkingCopy_data();
    void unreadablePageFallsBackToWorkingCopy();
    void pagesTheSplitterLeftOutAreReadFromTheWorkingCopy();
    void counterOverflowIsReportedAndKept();

private:
    QString work() const { return m_work->path(); }
    QString input(const QString &name) const { return m_inputs->filePath(name); }
    QStringList images() const;
    static QList<QSize> pageSizes(int count);
    static QByteArray digest(const QString &path);
    void checkImages(int first, const QList<QSize> &sizes);

    // Reset in init; tests configure its environmentValues and inspect its shownMessages.
    ScriptedPlatform m_platform;
    // Folder given to the platform as TEMP; tests plant files here to check that none of them are
    // picked up.
    std::unique_ptr<QTemporaryDir> m_sharedTemp;
    // Holds the generated input TIFFs apart from the working folder, so leftover checks there see
    // only what the extraction wrote.
    std::unique_ptr<QTemporaryDir> m_inputs;
    std::unique_ptr<WorkingFolder> m_work;
    std::unique_ptr<PageExtraction> m_extraction;
};

void PageExtractionTest::init()
{
    // Assigning a fresh platform drops the environment values and shown messages of the previous
    // test.
    m_platform = ScriptedPlatform();
    m_sharedTemp = std::make_unique<QTemporaryDir>();
    m_inputs = std::make_unique<QTemporaryDir>();
    QVERIFY(m_sharedTemp->isValid() && m_inputs->isValid());
    // Set before the platform is handed to WorkingFolder and PageExtraction, so anything they read
    // from its environment already includes TEMP.
    m_platform.environmentValues.insert(QStringLiteral("TEMP"), m_sharedTemp->path());
    m_work = std::make_unique<WorkingFolder>(m_platform);
    // Tools go into the working folder before the extraction is created on its path; tests that
    // wrap a tool rename these files.
    writeToolFiles(work());
    m_extraction = std::make_unique<PageExtraction>(m_platform, work());
}

void PageExtractionTest::cleanup()
{
    // Torn down in reverse order of creation: the extraction, which holds the working folder's
    // path, goes first and the temporary folders last.
    m_extraction.reset();
    m_work.reset();
    m_inputs.reset();
    m_sharedTemp.reset();
}

QStringList PageExtractionTest::images() const
{
    // Only image*.jpg files count; tool files and anything else in the folder are ignored.
    QStringList names = QDir(work()).entryList({QStringLiteral("image*.jpg")}, QDir::Files);
    // Plain string order puts image10.jpg before image2.jpg, so tests compare whole lists only
    // when every number has one digit and otherwise just count.
    names.sort();
    return names;
}

// Pages told apart by their size: page i is (50 + 7i) x (30 + 5i).
QList<QSize> PageExtractionTest::pageSizes(int count)
{
    // Example: pageSizes(3) gives 50x30, 57x35 and 64x40.
    QList<QSize> sizes;
    for (int i = 0; i < count; ++i)
        sizes.append(QSize(50 + 7 * i, 30 + 5 * i));
    return sizes;
}

QByteArray PageExtractionTest::digest(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty digest instead of failing the test here.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// image<first>.jpg ... hold the pages in order, grayscale, and nothing else is left in the folder
// but the tools.
void PageExtractionTest::checkImages(int first, const QList<QSize> &sizes)
{
    // sizes[i] must be in image<first+i>.jpg; for first 4 and three sizes those are image4, image5
    // and image6.
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const QString name = QStringLiteral("image%1.jpg").arg(first + i);
        const fixture::JpegInfo info = fixture::readJpegInfo(QDir(work()).filePath(name));
        QVERIFY2(info.size == sizes.at(i), qPrintable(name));
        // One component means the JPEG is grayscale.
        QCOMPARE(info.components, 1);
    }
    // marrowfen* are the split page files and input* the working copies; either one left behind
    // fails the check.
    const QStringList leftovers = QDir(work()).entryList({QStringLiteral("marrowfen*"), QStringLiteral("input*")},
                                                         QDir::Files);
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(u' ')));
}

void PageExtractionTest::pagesBecomeNumberedImages_data()
{
    QTest::addColumn<int>("pageCount");
    QTest::addColumn<int>("startCounter");
    // Each row gives the page count and the ImageCounter value set before conversion.
    QTest::newRow("single page") << 1 << 1;
    QTest::newRow("three pages from 1") << 3 << 1;
    QTest::newRow("three pages from 4") << 3 << 4;
    QTest::newRow("twelve pages in page order") << 12 << 1;
}

void PageExtractionTest::pagesBecomeNumberedImages()
{
    QFETCH(int, pageCount);
    QFETCH(int, startCounter);
    const QList<QSize> sizes = pageSizes(pageCount);
    QVERIFY(fixture::writeGrayTiff(input(QStringLiteral("pages.tif")), sizes));

    // ImageCounter is a qint16, so the value is narrowed here; every row fits.
    m_extraction->ImageCounter = qint16(startCounter);
    m_extraction->ConvertTIFFtoJPG(input(QStringLiteral("pages.tif")));

    // The counter ends one past the last number used: three pages from 4 write image4 to image6
    // and leave 7.
    QCOMPARE(int(m_extraction->ImageCounter), startCounter + pageCount);
    QCOMPARE(images().size(), pageCount);
    checkImages(startCounter, sizes);
    QVERIFY(m_platform.shownMessages.isEmpty());
}

void PageExtractionTest::nextFileContinuesNumbering()
{
    QVERIFY(fixture::writeGrayTiff(input(QStringLiteral("first.tif")), pageSizes(3)));
    // Sizes unlike those of the first file, so a page taken from the wrong file shows up in
    // checkImages.
    const QList<QSize> second = {QSize(91, 61), QSize(92, 62), QSize(93, 63)};
    QVERIFY(fixture::writeGrayTiff(input(QStringLiteral("second.tif")), second));

    m_extraction->ConvertTIFFtoJPG(input(QStringLiteral("first.tif")));
    // No counter was set, so numbering starts at 1 and three pages leave 4; the second file then
    // takes 4 to 6.
    QCOMPARE(int(m_extraction->ImageCounter), 4);
    m_extraction->ConvertTIFFtoJPG(input(QStringLiteral("second.tif")));

    QCOMPARE(int(m_extraction->ImageCounter), 7);
    QCOMPARE(images().size(), 6);
    checkImages(1, pageSizes(3));
    checkImages(4, second);
}

// Names with spaces, quotes, shell and percent expansions, wildcards, a leading dash, extra dots
// and non-ASCII text; each must reach the tools as one literal file name.
void PageExtractionTest::awkwardInputNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("spaces") << QStringLiteral("my scan  of today.tif");
    QTest::newRow("quotes") << QStringLiteral("the \"best\" 'scan'.tif");
    QTest::newRow("dollar") << QStringLiteral("cost $HOME $(id).tif");
    QTest::newRow("backtick") << QStringLiteral("run `touch pwned`.tif");
    QTest::newRow("percent") << QStringLiteral("100% %TEMP%.tif");
    QTest::newRow("non-ASCII") << QStringLiteral("Ærøskøbing Übersicht 文書.tif");
    QTest::newRow("two dots") << QStringLiteral("scan.final.tif");
    QTest::newRow("leading dash") << QStringLiteral("-out jpeg.tif");
    QTest::newRow("wildcard characters") << QStringLiteral("what? *all*.tif");
}

void PageExtractionTest::awkwardInputNames()
{
    QFETCH(QString, name);
    const QList<QSize> sizes = pageSizes(2);
    QVERIFY(fixture::writeGrayTiff(input(name), sizes));
    // The hash is taken before conversion to show that the extraction only reads its input.
    const QByteArray before = digest(input(name));

    m_extraction->ConvertTIFFtoJPG(input(name));

    QCOMPARE(images(), QStringList({QStringLiteral("image1.jpg"), QStringLiteral("image2.jpg")}));
    checkImages(1, sizes);
    QCOMPARE(digest(input(name)), before);
    // The backtick row would create this file if its name were run as a command; it must appear
    // neither next to the input nor in the working folder.
    QVERIFY(!QFile::exists(m_inputs->filePath(QStringLiteral("pwned"))));
    QVERIFY(!QFile::exists(QDir(work()).filePath(QStringLiteral("pwned"))));
    QVERIFY(m_platform.shownMessages.isEmpty());
}

void PageExtractionTest::inputWithoutPagesGivesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    QTest::newRow("not a TIFF") << QByteArray("This is a text file, not a picture.\n") << true;
    QTest::newRow("empty file") << QByteArray() << true;
    QTest::newRow("truncated TIFF header") << QByteArray("II*\0\x08\0\0\0", 8) << true;
    // The file is never created, and the test checks it still does not exist afterwards.
    QTest::newRow("missing file") << QByteArray() << false;
}

void PageExtractionTest::inputWithoutPagesGivesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    const QString path = input(QStringLiteral("nothing.tif"));
    if (create) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    m_extraction->ConvertTIFFtoJPG(path);

    QVERIFY(images().isEmpty());
    // With no pages the counter stays at its starting value 1 and no message is shown.
    QCOMPARE(int(m_extraction->ImageCounter), 1);
    QVERIFY(m_platform.shownMessages.isEmpty());
    QCOMPARE(QFile::exists(path), create);
    // A created input must be left byte for byte as written.
    if (create)
        QCOMPARE(digest(path), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
}

void PageExtractionTest::plantedFilesAreNeverUsed()
{
    // Tools and pages planted in the shared temporary folder, and a page left in the working
    // folder by an interrupted file, must not take part.
    const QString shared = m_sharedTemp->path();
    const QString marker = QDir(shared).filePath(QStringLiteral("planted-tool-ran"));
    // Each planted tool is a script that only creates the marker, so the marker's presence would
    // show a planted tool ran.
    const QByteArray script = "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n";
    for (const QString &tool : {QStringLiteral("nconvert"), QStringLiteral("tiffsplit")}) {
        QFile file(QDir(shared).filePath(tool));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(script);
        // Made executable so it could run if the extraction looked for tools in the shared folder.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Pages 300 wide differ from every generated page, so any planted page reaching the output
    // fails checkImages.
    QVERIFY(fixture::writeGrayTiff(QDir(shared).filePath(QStringLiteral("marrowfenaaa.tif")), {QSize(300, 20)}));
    QVERIFY(fixture::writeGrayTiff(QDir(shared).filePath(QStringLiteral("image1.jpg")), {QSize(300, 21)}));
    // A split page left in the working folder; checkImages later requires that no marrowfen* file
    // remains there.
    QVERIFY(fixture::writeGrayTiff(QDir(work()).filePath(QStringLiteral("marrowfenaab.tif")), {QSize(300, 22)}));

    const QList<QSize> sizes = pageSizes(1);
    QVERIFY(fixture::writeGrayTiff(input(QStringLiteral("one.tif")), sizes));
    m_extraction->ConvertTIFFtoJPG(input(QStringLiteral("one.tif")));

    QCOMPARE(images(), QStringList({QStringLiteral("image1.jpg")}));
    checkImages(1, sizes);
    QVERIFY(!QFile::exists(marker));
    // Files in the shared folder are left where they are, not removed.
    QVERIFY(QFile::exists(QDir(shared).filePath(QStringLiteral("marrowfenaaa.tif"))));
    QVERIFY(m_platform.shownMessages.isEmpty());
}

void PageExtractionTest::unreadablePageFallsBackToWorkingCopy_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << QStringLiteral("scan.tif");
    QTest::newRow("two dots") << QStringLiteral("scan.final.tif");
}

void PageExtractionTest::unreadablePageFallsBackToWorkingCopy()
{
    // A converter that refuses page files but converts the whole working copy with the real one.
    QFETCH(QString, name);
    const QString converter = QDir(work()).filePath(ToolFile::Converter);
    const QString real = converter + QStringLiteral(".real");
    QVERIFY(QFile::rename(converter, real));
    QFile wrapper(converter);
    QVERIFY(wrapper.open(QIODevice::WriteOnly));
    // The wrapper exits 1 when its third argument is a path to a marrowfen file and otherwise
    // execs the real converter with the same arguments, so every split page fails and only the
    // working copy converts.
    wrapper.write("#!/bin/sh\ncase \"$3\" in */marrowfen*) exit 1 ;; esac\nexec '" + real.toUtf8() + "' \"$@\"\n");
    wrapper.close();
    QVERIFY(wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const QList<QSize> sizes = pageSizes(3);
    QVERIFY(fixture::writeGrayTiff(input(name), sizes));
    m_extraction->ConvertTIFFtoJPG(input(name));

    // Every page falls back to its own page of the working copy, which stays until the last one.
    QCOMPARE(images(), QStringList({QStringLiteral("image1.jpg"), QStringLiteral("image2.jpg"),
                                    QStringLiteral("image3.jpg")}));
    checkImages(1, sizes);
    QCOMPARE(int(m_extraction->ImageCounter), 4);
    // The input itself survives the fallback.
    QVERIFY(QFile::exists(input(name)));
    QVERIFY(m_platform.shownMessages.isEmpty());
}

void PageExtractionTest::pagesTheSplitterLeftOutAreReadFromTheWorkingCopy()
{
    // A splitter that stops after two pages and says so, as at its name limit or an allocation
    // it refuses: the pages it did not write still arrive, in page order.
    const QString splitter = QDir(work()).filePath(ToolFile::Splitter);
    const QString real = splitter + QStringLiteral(".real");
    QVERIFY(QFile::rename(splitter, real));
    QFile wrapper(splitter);
    QVERIFY(wrapper.open(QIODevice::WriteOnly));
    // Runs the real splitter and stops if that fails; otherwise deletes the split pages whose
    // names end in aac to aaz, leaving the first two, prints an error and exits 1, so pages 3 to 5
    // must come from the working copy.
    wrapper.write("#!/bin/sh\n'" + real.toUtf8() + "' \"$@\" || exit\nrm -f marrowfenaa[c-z].tif\n"
                  "echo 'tiffsplit: too many files.' >&2\nexit 1\n");
    wrapper.close();
    QVERIFY(wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const QList<QSize> sizes = pageSizes(5);
    QVERIFY(fixture::writeGrayTiff(input(QStringLiteral("five.tif")), sizes));
    m_extraction->ConvertTIFFtoJPG(input(QStringLiteral("five.tif")));

    QCOMPARE(images().size(), 5);
    checkImages(1, sizes);
    // Five pages from 1 leave the counter at 6, the same as when the splitter writes every page.
    QCOMPARE(int(m_extraction->ImageCounter), 6);
    QVERIFY(m_platform.shownMessages.isEmpty());
}

void PageExtractionTest::counterOverflowIsReportedAndKept()
{
    QVERIFY(fixture::writeGrayTiff(input(QStringLiteral("two.tif")), pageSizes(2)));
    // 32767 is the largest qint16 value, so the first page can still take that number but counting
    // past it overflows.
    m_extraction->ImageCounter = 32767;

    m_extraction->ConvertTIFFtoJPG(input(QStringLiteral("two.tif")));

    // The counter keeps its value instead of wrapping, only image32767.jpg is written, and two
    // error messages with the same title and opening are shown.
    QCOMPARE(int(m_extraction->ImageCounter), 32767);
    QCOMPARE(images(), QStringList({QStringLiteral("image32767.jpg")}));
    QCOMPARE(m_platform.shownMessages.size(), 2);
    for (const MessageBoxRequest &message : std::as_const(m_platform.shownMessages)) {
        QCOMPARE(message.title, QStringLiteral("Application Error"));
        QVERIFY2(message.text.startsWith(QStringLiteral("Overflow\r\nin Orvandel2021/08/31.Form1.ConvertTIFFtoJPG at line ")),
                 qPrintable(message.text));
    }
}

QTEST_GUILESS_MAIN(PageExtractionTest)
#include "tst_pageextraction.moc"
