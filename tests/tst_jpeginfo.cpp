/*
 * Writes small JPEG pages with the fixture writer, then rewrites or replaces their JFIF segment or
 * cuts the file short, and checks what readJpegInfo returns. The first pair of tests pins how JFIF
 * density and units become dots per inch, with 96 used whenever the file gives no usable density
 * and only the vertical value scaled when the file gives just a pixel shape. The second pair pins
 * that a missing, empty, unrecognised, truncated or frameless file raises an AppError whose
 * number, opening words and reason name the file and the cause. init gives every test a fresh
 * temporary folder.
 */
#include "fixtures/jpegwriter.h"

#include "core/apperror.h"
#include "document/jpeginfo.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kestrune;

class JpegInfoTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readsSizeAndDensity_data();
    void readsSizeAndDensity();
    void refusesWhatIsNoJpeg_data();
    void refusesWhatIsNoJpeg();

private:
    // A new temporary folder per test, made by init, so each test writes its own page.jpg.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void JpegInfoTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void JpegInfoTest::readsSizeAndDensity_data()
{
    QTest::addColumn<int>("units");     // JFIF units written, or -1 to keep Qt's segment
    QTest::addColumn<int>("densityX");
    QTest::addColumn<int>("densityY");
    QTest::addColumn<QByteArray>("replacement"); // replaces the JFIF segment when not null
    QTest::addColumn<double>("dpiX");
    QTest::addColumn<double>("dpiY");

    // Per-inch densities are taken unchanged, including unequal ones such as 204 by 98.
    QTest::newRow("per inch, fax 204 x 98") << 1 << 204 << 98 << QByteArray() << 204.0 << 98.0;
    // Per-centimetre densities are multiplied by 2.54: 80 gives 203.2 and 40 gives 101.6.
    QTest::newRow("per centimetre") << 2 << 80 << 40 << QByteArray() << 203.2 << 101.6;
    // Only the shape of the pixels: 96 dpi across, and the height scaled to keep the shape.
    QTest::newRow("aspect ratio only, pixels half as tall") << 0 << 1 << 2 << QByteArray() << 96.0 << 192.0;
    // With units 0 the horizontal value is 96 and the vertical is 96 scaled by densityY over
    // densityX: 1 by 2 gives 192, 2 by 1 gives 48, 72 by 72 gives 96.
    QTest::newRow("aspect ratio only, pixels twice as tall") << 0 << 2 << 1 << QByteArray() << 96.0 << 48.0;
    QTest::newRow("aspect ratio only, square pixels") << 0 << 72 << 72 << QByteArray() << 96.0 << 96.0;
    // A zero density falls back to 96 even though the units say per inch.
    QTest::newRow("zero density") << 1 << 0 << 0 << QByteArray() << 96.0 << 96.0;
    // A units code outside the known ones also falls back to 96.
    QTest::newRow("unknown units") << 7 << 300 << 300 << QByteArray() << 96.0 << 96.0;
    // An empty but non-null replacement puts nothing where the JFIF segment stood, so the file has
    // no JFIF segment at all.
    QTest::newRow("no JFIF segment") << -1 << 0 << 0 << QByteArray("") << 96.0 << 96.0;
    // An APP1 segment with a bare EXIF header and no JFIF: the density stays unknown.
    const QByteArray exif = QByteArray::fromHex("FFE10010") + QByteArray("Exif\0\0II*\0\x08\0\0\0", 14);
    QTest::newRow("EXIF without JFIF") << -1 << 0 << 0 << exif << 96.0 << 96.0;
}

void JpegInfoTest::readsSizeAndDensity()
{
    QFETCH(int, units);
    QFETCH(int, densityX);
    QFETCH(int, densityY);
    QFETCH(QByteArray, replacement);
    QFETCH(double, dpiX);
    QFETCH(double, dpiY);

    const QString path = m_dir->filePath(QStringLiteral("page.jpg"));
    // The writer stores 150 dpi, so every 96 expected afterwards comes from the reader's fallback
    // and not from the written density.
    QVERIFY(fixture::writeJpeg(path, 321, 123, 150, 150));
    if (units >= 0)
        QVERIFY(fixture::setJfifDensity(path, quint8(units), quint16(densityX), quint16(densityY)));
    if (!replacement.isNull())
        QVERIFY(fixture::replaceJfif(path, replacement));

    const JpegInfo info = readJpegInfo(path);
    QCOMPARE(info.width, 321);
    QCOMPARE(info.height, 123);
    QCOMPARE(info.components, 1);
    // QCOMPARE compares doubles fuzzily, so 203.2 computed as 80 times 2.54 matches the literal.
    QCOMPARE(info.dpiX, dpiX);
    QCOMPARE(info.dpiY, dpiY);
}

void JpegInfoTest::refusesWhatIsNoJpeg_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::addColumn<int>("cut");            // keep only this many bytes of a real JPEG, when > 0
    QTest::addColumn<qint32>("number");
    QTest::addColumn<QString>("reason");

    // The missing-file row expects FileNotFound; every other row expects InvalidCall with a reason
    // phrase in the description.
    QTest::newRow("missing file") << QByteArray() << 0 << ErrorNumber::FileNotFound << QString();
    QTest::newRow("empty file") << QByteArray("") << 0 << ErrorNumber::InvalidCall << QStringLiteral("ends inside");
    QTest::newRow("text file") << QByteArray("not a picture at all") << 0 << ErrorNumber::InvalidCall
                               << QStringLiteral("not a JPEG image");
    // Keeping only the first 30 bytes of a real 64 by 64 JPEG ends the file while its header
    // segments are still being read.
    QTest::newRow("cut inside the header") << QByteArray() << 30 << ErrorNumber::InvalidCall
                                           << QStringLiteral("ends inside");
    QTest::newRow("image data without frame") << QByteArray::fromHex("FFD8FFDA0002FFD9") << 0
                                              << ErrorNumber::InvalidCall << QStringLiteral("no frame header");
}

void JpegInfoTest::refusesWhatIsNoJpeg()
{
    QFETCH(QByteArray, content);
    QFETCH(int, cut);
    QFETCH(qint32, number);
    QFETCH(QString, reason);

    const QString path = m_dir->filePath(QStringLiteral("page.jpg"));
    if (cut > 0) {
        QVERIFY(fixture::writeJpeg(path, 64, 64, 96, 96));
        QVERIFY(fixture::rewriteFile(path, fixture::readFile(path).left(cut)));
    } else if (!content.isNull()) {
        QVERIFY(fixture::rewriteFile(path, content));
    }

    // Reaching QFAIL means readJpegInfo returned normally, which fails the row; only an AppError
    // is caught here.
    try {
        readJpegInfo(path);
        QFAIL("no error for a file that is no JPEG image");
    } catch (const AppError &error) {
        QCOMPARE(error.number(), number);
        // The description must open with the fixed phrase and the path in native separators, and
        // contain the row's reason somewhere after it.
        QVERIFY2(error.description().startsWith(QStringLiteral("Cannot read the picture ") + QDir::toNativeSeparators(path)),
                 qPrintable(error.description()));
        QVERIFY2(error.description().contains(reason), qPrintable(error.description()));
    }
}

QTEST_GUILESS_MAIN(JpegInfoTest)
#include "tst_jpeginfo.moc"
