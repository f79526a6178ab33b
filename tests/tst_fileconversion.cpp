/*
 * Checks FileConversion, which turns one multi-page TIFF into page requests for converters running
 * side by side and tracks each page from the answers handed back. init gives every test a fresh
 * temporary root with an empty working folder file1, and source() writes a gray TIFF beside that
 * folder. A test calls prepare(), which counts the pages and copies the source into the working
 * folder as input.tif. It then draws requests with nextRequest() and reports on each with
 * pageEnded() or requestNotSent(). Before reporting a success it creates the expected picture,
 * since a success with no picture on disk counts as failed.
 */
#include "convert/fileconversion.h"
#include "fixtures/tiffwriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kestrune;

// The conversion of one file as a sequence of page requests, with the converters' answers played
// by the test: which page comes next, with which hint, and what becomes of each page.
class FileConversionTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function, and replacing m_dir lets the previous QTemporaryDir delete
    // its tree. The file1 folder must exist, because a copy into a missing folder fails, as the
    // last test shows.
    void init();

    void pagesAreAskedForInOrderWithTheNearestKnownDirectory_data();
    void pagesAreAskedForInOrderWithTheNearestKnownDirectory();
    void aPageWithoutAPictureFails();
    void aPageNotSentIsAskedForAgainOnce();
    void unreadableFileHasNoPages();
    void aFileThatCannotBeCopiedMissesAllItsPages();

private:
    // The working folder handed to FileConversion; the working copy and the pictures are expected
    // inside it.
    QString folder() const { return m_dir->filePath(QStringLiteral("file1")); }
    // Always writes source.tif, so a second call rewrites the same file and returns the same path.
    // qFatal ends the whole run because a helper that returns a value cannot use QVERIFY.
    QString source(int pages);
    // An empty file is enough here for a page reported as converted to become Ready.
    static void touch(const QString &path);
    // Builds a success answer; offset is the page's TIFF directory offset, which later requests
    // carry as their hint.
    static PageAnswer converted(bool png, quint64 offset);

    // Owned temporary root, replaced in init for each test.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void FileConversionTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("file1")));
}

QString FileConversionTest::source(int pages)
{
    const QString path = m_dir->filePath(QStringLiteral("source.tif"));
    if (!fixture::writeGrayTiff(path, QList<QSize>(pages, QSize(8, 8))))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void FileConversionTest::touch(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
}

PageAnswer FileConversionTest::converted(bool png, quint64 offset)
{
    PageAnswer answer;
    answer.converted = true;
    answer.png = png;
    answer.directoryOffset = offset;
    return answer;
}

void FileConversionTest::pagesAreAskedForInOrderWithTheNearestKnownDirectory_data()
{
    QTest::addColumn<BilevelFormat>("bilevel");
    QTest::addColumn<QString>("written");
    // written is the extension each page's picture is expected to get under this bilevel setting.
    QTest::newRow("jpeg") << BilevelFormat::Jpeg << ".jpg";
    QTest::newRow("png: 1-bit pages come out as PNG") << BilevelFormat::Png << ".png";
}

void FileConversionTest::pagesAreAskedForInOrderWithTheNearestKnownDirectory()
{
    QFETCH(BilevelFormat, bilevel);
    QFETCH(QString, written);
    FileConversion file(source(4), folder(), bilevel);
    file.prepare();
    QCOMPARE(file.pagesInFile(), 4);
    const QString copy = folder() + QStringLiteral("/input.tif");
    QVERIFY(QFile::exists(copy));

    // The argument caps how many pages may be out at once: with 2 allowed, the third call yields
    // nothing until an answer frees a slot.
    const PageRequest first = *file.nextRequest(2);
    const PageRequest second = *file.nextRequest(2);
    QVERIFY(!file.nextRequest(2));
    QCOMPARE(first.page, 1);
    QCOMPARE(first.input, copy);
    // The request carries a stem without an extension; image() later returns the stem plus the
    // extension the picture got.
    QCOMPARE(first.outputStem, folder() + QStringLiteral("/image1"));
    QCOMPARE(first.bilevel, bilevel);
    // No page has been answered yet, so there is no known directory and the hint is page 0.
    QCOMPARE(first.hintPage, 0);
    QCOMPARE(second.page, 2);
    QCOMPARE(second.hintPage, 0);

    // Answered out of order, as converters running side by side do.
    touch(folder() + "/image2" + written);
    file.pageEnded(second, converted(bilevel == BilevelFormat::Png, 2000));
    QCOMPARE(file.status(2), FileConversion::PageStatus::Ready);
    // Page 2 is Ready but page 1 is still out, so the first unfinished page stays 1.
    QCOMPARE(file.firstUnfinishedPage(), 1);
    // Raising the cap to 4 makes room. Page 3's hint is the nearest answered page below it, page 2
    // at offset 2000, even though page 1 is still unanswered.
    const PageRequest third = *file.nextRequest(4);
    QCOMPARE(third.page, 3);
    QCOMPARE(third.hintPage, 2);
    QCOMPARE(third.hintOffset, quint64(2000));
    touch(folder() + "/image1" + written);
    file.pageEnded(first, converted(bilevel == BilevelFormat::Png, 1000));
    touch(folder() + "/image3" + written);
    file.pageEnded(third, converted(bilevel == BilevelFormat::Png, 3000));
    // Pages 1 to 3 are answered by now, so the nearest known directory below page 4 is page 3's,
    // at 3000.
    const PageRequest fourth = *file.nextRequest(4);
    QCOMPARE(fourth.hintPage, 3);
    QCOMPARE(fourth.hintOffset, quint64(3000));
    // The working copy is still needed while page 4 is out.
    QVERIFY(QFile::exists(copy));
    touch(folder() + "/image4" + written);
    file.pageEnded(fourth, converted(bilevel == BilevelFormat::Png, 4000));

    for (int page = 1; page <= 4; ++page) {
        QCOMPARE(file.status(page), FileConversion::PageStatus::Ready);
        QCOMPARE(file.image(page), folder() + QStringLiteral("/image%1%2").arg(page).arg(written));
    }
    QVERIFY(file.finished());
    // The working copy goes once every page is done: only the pictures are left.
    QCOMPARE(QDir(folder()).entryList(QDir::Files, QDir::Name),
             (QStringList{"image1" + written, "image2" + written, "image3" + written, "image4" + written}));
    // removeImage deletes the one picture; removeFiles then takes the whole working folder with
    // it.
    file.removeImage(2);
    QVERIFY(!QFile::exists(folder() + "/image2" + written));
    file.removeFiles();
    QVERIFY(!QFileInfo::exists(folder()));
}

void FileConversionTest::aPageWithoutAPictureFails()
{
    FileConversion file(source(2), folder(), BilevelFormat::Jpeg);
    file.prepare();
    const PageRequest first = *file.nextRequest(2);
    const PageRequest second = *file.nextRequest(2);
    // Only a reason is set, so converted keeps its default and the answer counts as a refusal.
    PageAnswer refused;
    refused.reason = QStringLiteral("damaged");
    file.pageEnded(first, refused);
    QCOMPARE(file.status(1), FileConversion::PageStatus::Failed);
    // Page 2 is still out, so the working copy stays.
    QVERIFY(QFile::exists(folder() + QStringLiteral("/input.tif")));
    // A converter that said it succeeded but wrote nothing has not converted its page either.
    file.pageEnded(second, converted(false, 100));
    QCOMPARE(file.status(2), FileConversion::PageStatus::Failed);
    QVERIFY(file.finished());
    QVERIFY(!file.nextRequest(2));
    // Failed pages finish the file just as Ready ones do, and the working copy is removed then
    // too.
    QVERIFY(!QFile::exists(folder() + QStringLiteral("/input.tif")));
}

void FileConversionTest::aPageNotSentIsAskedForAgainOnce()
{
    FileConversion file(source(4), folder(), BilevelFormat::Jpeg);
    file.prepare();
    QVERIFY(file.nextRequest(4));
    const PageRequest second = *file.nextRequest(4);
    QVERIFY(file.nextRequest(4));
    // The converter holding page 2 was stopped; pages 1 and 3 are still being converted.
    file.requestNotSent(second);
    // The page goes back to Waiting rather than Failed.
    QCOMPARE(file.status(2), FileConversion::PageStatus::Waiting);
    // The returned page is handed out before page 4, and only once: after page 4 no page is left
    // to ask for.
    QCOMPARE(file.nextRequest(4)->page, 2);
    QCOMPARE(file.nextRequest(4)->page, 4);
    QVERIFY(!file.nextRequest(4));
    QCOMPARE(file.status(1), FileConversion::PageStatus::Converting);
    QCOMPARE(file.status(3), FileConversion::PageStatus::Converting);
}

// A file that is not a picture gives zero pages and counts as finished at once, with no failure
// recorded and nothing copied into the working folder.
void FileConversionTest::unreadableFileHasNoPages()
{
    const QString text = m_dir->filePath(QStringLiteral("text.tif"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    FileConversion conversion(text, folder(), BilevelFormat::Jpeg);
    conversion.prepare();
    QCOMPARE(conversion.pagesInFile(), 0);
    QVERIFY(conversion.finished());
    QVERIFY(!conversion.nextRequest(10));
    QVERIFY(conversion.failures().isEmpty());
    QVERIFY(QDir(folder()).isEmpty());
}

// A full disk looks the same to the file: its copy fails. The failure names the file and the
// reason, and its pages count as missed rather than the file as having none.
void FileConversionTest::aFileThatCannotBeCopiedMissesAllItsPages()
{
    // The working folder does not exist, so the copy fails; the source itself is readable, so its
    // 3 pages are counted and all are marked Failed.
    FileConversion conversion(source(3), m_dir->filePath(QStringLiteral("no-such-folder")), BilevelFormat::Jpeg);
    conversion.prepare();
    QVERIFY(conversion.copyFailed());
    QCOMPARE(conversion.pagesInFile(), 3);
    for (int page = 1; page <= 3; ++page)
        QCOMPARE(conversion.status(page), FileConversion::PageStatus::Failed);
    QVERIFY(conversion.finished());
    QVERIFY(!conversion.nextRequest(3));
    QCOMPARE(conversion.failures().size(), 1);
    QCOMPARE(conversion.failures().first().line, 106);
    const QString description = conversion.failures().first().error.description();
    // source(3) rewrites source.tif only to get its path back; the message gives that path with
    // native separators.
    QVERIFY2(description.startsWith(QStringLiteral("Cannot copy ") + QDir::toNativeSeparators(source(3))
                                    + QStringLiteral(" into the working folder: ")),
             qPrintable(description));
}

// Runs the test functions under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(FileConversionTest)
#include "tst_fileconversion.moc"
