/*
 * Tests how readPngInfo and readPictureInfo read a PNG's size and density, and how they refuse
 * files that are not a usable PNG. Each case builds PNG bytes by hand from chunk, header and
 * density, writes them into a fresh temporary folder through write, and then reads the file back.
 * Size and density cases compare all four values read. Refusal cases expect an AppError whose text
 * names the file and gives a reason. A last test saves real pictures under the wrong extensions to
 * check that the format is chosen by content.
 */
#include "core/apperror.h"
#include "document/pictureinfo.h"
#include "document/pnginfo.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

using namespace kestrune;

namespace {

// Builds one chunk the way the PNG format lays it out: a four-byte big-endian data length, the
// four-character type, the data, then four zero bytes where the CRC would go. With "x" as data the
// chunk is 13 bytes: 4 + 4 + 1 + 4.
QByteArray chunk(const char *type, const QByteArray &data)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(quint32(data.size()), bytes.data());
    return bytes + QByteArray(type, 4) + data + QByteArray(4, '\0'); // the reader ignores the CRC
}

// Builds a 13-byte IHDR chunk with the width at offset 0, the height at offset 4 and bit depth 1
// at offset 8. Every other header field stays zero.
QByteArray header(quint32 width, quint32 height)
{
    QByteArray data(13, '\0');
    qToBigEndian(width, data.data());
    qToBigEndian(height, data.data() + 4);
    data[8] = 1; // bit depth
    return chunk("IHDR", data);
}

// Builds a 9-byte pHYs chunk: x and y as big-endian 32-bit counts, then the unit byte. Unit 1
// means metres; unit 0 gives only an aspect ratio.
QByteArray density(quint32 x, quint32 y, quint8 unit)
{
    QByteArray data(9, '\0');
    qToBigEndian(x, data.data());
    qToBigEndian(y, data.data() + 4);
    data[8] = char(unit);
    return chunk("pHYs", data);
}

// The eight-byte signature that the PNG format puts before the first chunk.
const QByteArray Signature = QByteArrayLiteral("\x89PNG\r\n\x1a\n");

} // namespace

class PngInfoTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void readsSizeAndDensity_data();
    void readsSizeAndDensity();
    void refusesWhatIsNoPng_data();
    void refusesWhatIsNoPng();
    void picturesAreToldApartByContent();

private:
    QString write(const QByteArray &data, const QString &name = QStringLiteral("page.png"));
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls init before each test function, so every function works in an empty temporary
// folder of its own. The folder is removed when the next init replaces m_dir.
void PngInfoTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns the path of the file it wrote, or an empty string if the file could not be opened or not
// every byte was written.
QString PngInfoTest::write(const QByteArray &data, const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    return path;
}

void PngInfoTest::readsSizeAndDensity_data()
{
    QTest::addColumn<QByteArray>("png");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("dpiX");
    QTest::addColumn<double>("dpiY");

    // Image data followed by the end chunk, so that these rows differ only in their header and
    // density chunks.
    const QByteArray data = chunk("IDAT", QByteArray(8, '\0')) + chunk("IEND", {});
    // Whole dots per metre as writers store a density in dots per inch: 11811 for 300 dpi.
    QTest::newRow("300 dpi") << Signature + header(2480, 3508) + density(11811, 11811, 1) + data << 2480 << 3508
                             << 300.0 << 300.0;
    // The reader rounds to whole dots per inch: 8031 × 0.0254 = 203.99 becomes 204, and 7717 ×
    // 0.0254 = 196.01 becomes 196.
    QTest::newRow("fax 204 x 196 dpi") << Signature + header(1728, 2200) + density(8031, 7717, 1) + data << 1728 << 2200
                                       << 204.0 << 196.0;
    // Values that are not near a whole dpi are kept as they are: 1000 × 0.0254 = 25.4 and 2000 ×
    // 0.0254 = 50.8.
    QTest::newRow("density without a whole inch value")
        << Signature + header(10, 10) + density(1000, 2000, 1) + data << 10 << 10 << 25.4 << 50.8;
    // With unit 0 only the ratio counts. The x density stays at the default of 96, and y is scaled
    // by y/x, so 2:1 gives 96 and 48.
    QTest::newRow("aspect only") << Signature + header(40, 30) + density(2, 1, 0) + data << 40 << 30 << 96.0 << 48.0;
    QTest::newRow("aspect only, square") << Signature + header(40, 30) + density(3, 3, 0) + data << 40 << 30 << 96.0 << 96.0;
    // With no pHYs chunk, or with zero counts, both densities fall back to 96.
    QTest::newRow("no density") << Signature + header(40, 30) + data << 40 << 30 << 96.0 << 96.0;
    QTest::newRow("zero density") << Signature + header(40, 30) + density(0, 0, 1) + data << 40 << 30 << 96.0 << 96.0;
    // A 300-byte text chunk before pHYs shows that the reader walks past unknown chunks. 3937 ×
    // 0.0254 = 99.9998 rounds to 100.
    QTest::newRow("density after other chunks")
        << Signature + header(7, 9) + chunk("tEXt", QByteArray(300, 'x')) + density(3937, 3937, 1) + data << 7 << 9
        << 100.0 << 100.0;
    // Reading stops at the first IDAT, so a pHYs chunk placed after it is not seen and the default
    // 96 is kept.
    QTest::newRow("density after the image data is not read")
        << Signature + header(40, 30) + chunk("IDAT", QByteArray(8, '\0')) + density(11811, 11811, 1) << 40 << 30
        << 96.0 << 96.0;
}

void PngInfoTest::readsSizeAndDensity()
{
    QFETCH(QByteArray, png);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, dpiX);
    QFETCH(double, dpiY);

    const PngInfo info = readPngInfo(write(png));
    QCOMPARE(info.width, width);
    QCOMPARE(info.height, height);
    QCOMPARE(info.dpiX, dpiX);
    QCOMPARE(info.dpiY, dpiY);
}

void PngInfoTest::refusesWhatIsNoPng_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");

    const QByteArray data = chunk("IDAT", QByteArray(8, '\0'));
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("the file ends inside the PNG header");
    QTest::newRow("text") << QByteArray("plain text, long enough") << QStringLiteral("it is not a PNG image");
    QTest::newRow("signature only") << Signature << QStringLiteral("the file ends inside the PNG header");
    // Twenty bytes hold the signature and the header's length and type but none of its data.
    QTest::newRow("cut inside the header") << (Signature + header(40, 30)).left(20)
                                           << QStringLiteral("the file ends inside the PNG header");
    QTest::newRow("image data first") << Signature + data << QStringLiteral("does not begin with its header chunk");
    // The header chunk carries 8 bytes instead of 13.
    QTest::newRow("short header") << Signature + chunk("IHDR", QByteArray(8, '\1')) + data
                                  << QStringLiteral("the PNG header is damaged");
    QTest::newRow("zero width") << Signature + header(0, 30) + data << QStringLiteral("no valid size");
    // 0x80000000 is one past the largest width the PNG format allows, 2^31 − 1.
    QTest::newRow("width beyond the format") << Signature + header(0x80000000u, 30) + data
                                             << QStringLiteral("no valid size");
    QTest::newRow("no image data") << Signature + header(40, 30) + chunk("IEND", {})
                                   << QStringLiteral("the PNG image has no image data");
    // Only the tEXt chunk's length and type are left. Its declared length of 1 runs past the end
    // of the file, and this is reported with the same words as a file cut inside its header.
    QTest::newRow("chunk longer than the file") << Signature + header(40, 30) + chunk("tEXt", "x").left(8)
                                                << QStringLiteral("the file ends inside the PNG header");
}

void PngInfoTest::refusesWhatIsNoPng()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);

    const QString path = write(data);
    try {
        readPngInfo(path);
        QFAIL("no error");
    } catch (const AppError &error) {
        // The message begins with the file's path in native separators, so the check holds on
        // every platform.
        const QString expected = QStringLiteral("Cannot read the picture %1: ").arg(QDir::toNativeSeparators(path));
        QVERIFY2(error.description().startsWith(expected), qPrintable(error.description()));
        QVERIFY2(error.description().contains(reason), qPrintable(error.description()));
    }
}

// A 1-bit PNG saved as page.jpg and a JPEG saved as page.png must each be read by their content.
// The PNG's 11811 dots per metre must come back as 300 dpi.
void PngInfoTest::picturesAreToldApartByContent()
{
    // A 1-bit PNG as Qt writes it, under a misleading name, and a JPEG under a PNG name.
    QImage mono(33, 17, QImage::Format_Mono);
    mono.fill(1);
    mono.setDotsPerMeterX(11811);
    mono.setDotsPerMeterY(11811);
    const QString png = m_dir->filePath(QStringLiteral("page.jpg"));
    QVERIFY(mono.save(png, "PNG"));
    const PictureInfo fromPng = readPictureInfo(png);
    QCOMPARE(fromPng.format, PictureFormat::Png);
    QCOMPARE(fromPng.width, 33);
    QCOMPARE(fromPng.height, 17);
    QCOMPARE(fromPng.dpiX, 300.0);

    QImage gray(20, 10, QImage::Format_Grayscale8);
    gray.fill(128);
    const QString jpeg = m_dir->filePath(QStringLiteral("page.png"));
    QVERIFY(gray.save(jpeg, "JPEG"));
    const PictureInfo fromJpeg = readPictureInfo(jpeg);
    QCOMPARE(fromJpeg.format, PictureFormat::Jpeg);
    QCOMPARE(fromJpeg.width, 20);
    QCOMPARE(fromJpeg.height, 10);
    QCOMPARE(pictureExtension(fromPng.format), QStringLiteral("png"));
    QCOMPARE(pictureExtension(fromJpeg.format), QStringLiteral("jpg"));

    // Neither: the JPEG reader's own words, as before PNG pictures were taken.
    try {
        // A text file is neither format. The error it raises carries the JPEG reader's wording, so
        // content that is not PNG is handed to the JPEG reader.
        readPictureInfo(write("plain text", QStringLiteral("notes.png")));
        QFAIL("no error");
    } catch (const AppError &error) {
        QVERIFY2(error.description().contains(QStringLiteral("not a JPEG image")), qPrintable(error.description()));
    }
}

QTEST_GUILESS_MAIN(PngInfoTest)
#include "tst_pnginfo.moc"
