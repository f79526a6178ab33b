/*
 * Checks countTiffPages and tiffPageCount against TIFF files built by the pagedtiff fixture: whole
 * files, files cut at chosen offsets, and files with a link or an entry count overwritten. Each
 * row's bytes are written to a temporary file, which is then counted by name. The expected result
 * is the number of whole pages plus the break reason, which is empty when the chain ends normally
 * or the file is not a TIFF.
 */
#include "convert/pagecount.h"
#include "fixtures/pagedtiff.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kestrune;
using pagedtiff::Order;

// The pages a file says it has: every directory of the chain that lies whole in the file, and the
// reason the chain breaks where it breaks.
class PageCountTest : public QObject
{
    Q_OBJECT

private slots:
    void countsWhatTheFileSays_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("whole");
        QTest::addColumn<QString>("broken");

        // Both files hold the same three pages. In DataFirst, each page's directory follows its
        // pixels.
        const pagedtiff::File dataFirst = pagedtiff::write(3, Order::DataFirst);
        const pagedtiff::File directoriesFirst = pagedtiff::write(3, Order::DirectoriesFirst);
        // Keeps the first `at` bytes, so offsets taken from the fixture's page records place the
        // cut at a known spot.
        const auto cut = [](const pagedtiff::File &file, qsizetype at) { return file.bytes.left(at); };
        // Overwrites one page's 32-bit link with a new offset, which redirects the chain after
        // that page.
        const auto linked = [](const pagedtiff::File &file, int page, std::uint32_t offset) {
            QByteArray bytes = file.bytes;
            pagedtiff::put32(bytes, file.pages.at(page).link, offset);
            return bytes;
        };
        QTest::newRow("whole, pixels first") << dataFirst.bytes << 3 << QString();
        QTest::newRow("whole, directories first") << directoriesFirst.bytes << 3 << QString();
        QTest::newRow("cut inside page 3's pixels, its directory after them")
            << cut(dataFirst, dataFirst.pages.at(2).strip + 10) << 2 << "the file ends before page 3";
        QTest::newRow("cut inside page 3's directory")
            << cut(dataFirst, dataFirst.pages.at(2).directory + 10) << 2 << "the file ends before page 3";
        QTest::newRow("cut inside page 3's count of entries")
            << cut(dataFirst, dataFirst.pages.at(2).directory + 1) << 2 << "the file ends before page 3";
        // The cut falls two bytes into a four-byte link. Page 2 still counts as whole, but page 3
        // is named and not held.
        QTest::newRow("cut inside page 2's link: page 2 is whole")
            << cut(directoriesFirst, directoriesFirst.pages.at(1).link + 2) << 2 << "the file ends before page 3";
        QTest::newRow("cut inside page 1's pixels")
            << cut(dataFirst, dataFirst.pages.at(0).strip + 10) << 0 << "the file ends before page 1";
        // The directories are whole: the converter finds the pixels cut.
        QTest::newRow("cut inside page 3's pixels, directories first")
            << cut(directoriesFirst, directoriesFirst.pages.at(2).strip + 10) << 3 << QString();
        // The offset 1 << 20 (1048576) lies past the end of the file, so only page 1 counts.
        QTest::newRow("page 2 named past the end") << linked(dataFirst, 0, 1 << 20) << 1 << "the file ends before page 2";
        // Page 3's link points back to page 1's directory, which makes a loop. All three pages
        // count, and the fourth directory the chain names is the one reported.
        QTest::newRow("page 3 leads back to page 1")
            << linked(directoriesFirst, 2, std::uint32_t(directoriesFirst.pages.at(0).directory)) << 3
            << "page 4's directory is damaged: it leads back to page 1";
        QByteArray empty = dataFirst.bytes;
        // Writes zero into the 16-bit entry count at the start of page 2's directory.
        pagedtiff::put16(empty, dataFirst.pages.at(1).directory, 0);
        QTest::newRow("page 2's directory holds nothing") << empty << 1 << "page 2's directory is damaged: it holds nothing";
        // Without a TIFF header the count is zero and the reason is empty, so tiffPageCount gives
        // 0.
        QTest::newRow("not a TIFF file") << QByteArray("%PDF-1.4 and more") << 0 << QString();
    }

    void countsWhatTheFileSays()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, whole);
        QFETCH(QString, broken);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath("pages.tif"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Checking the written size keeps a short write from passing as a deliberately cut file.
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();

        // The temporary folder is removed when dir leaves scope, after both counts have read the
        // file.
        const PageCount count = countTiffPages(file.fileName());
        QCOMPARE(count.whole, whole);
        QCOMPARE(count.broken, broken);
        // A page named but not held counts: a cut file never passes for a whole one.
        QCOMPARE(tiffPageCount(file.fileName()), whole + (broken.isEmpty() ? 0 : 1));
    }
};

QTEST_GUILESS_MAIN(PageCountTest)
#include "tst_pagecount.moc"
