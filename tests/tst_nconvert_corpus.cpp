// Runs the real nconvert program on generated TIFFs of every layout it reads, on the real-world
// TIFF corpus where it lies beside the project, and on small pages written here, and checks the
// JPEG it writes (size, colour kind, density, upright pixels) or the clean failure (exit code, one
// stderr line, no file left behind).

#include "fixtures/iccprofiles.h"
#include "fixtures/jpegreader.h"
#include "fixtures/tifflayouts.h"
#include "fixtures/toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

constexpr const char *kNoRealCorpus = "../shared/corpus/real not found: real-world rows skipped";

enum class Outcome {
    Converts,
    Fails,
    // Converts with a libtiff that decodes the page, fails cleanly with one that does not.
    ConvertsOrFails,
};

// Every real-world corpus file with what nconvert must make of it. Width and height are upright;
// dpi 0 means the file has no resolution (JFIF density unit 0, 1:1).
struct CorpusCase
{
    const char *file;
    Outcome outcome;
    int width = 0;
    int height = 0;
    int components = 0;
    int dpiX = 0;
    int dpiY = 0;
};

const CorpusCase kCorpus[] = {
    {"fax-g4-page.tif", Outcome::Converts, 2453, 3369, 1, 300, 300},
    // Decoded properly only by libtiff with the 2025-09 fix for fax pages without EOL codes;
    // older versions give up on row 0 and the conversion must then fail cleanly.
    {"fax-g3-1d-noeol.tif", Outcome::ConvertsOrFails, 1728, 2320, 1, 300, 300},
    {"fax-g3-3pages-pagenumber0.tif", Outcome::Converts, 1728, 2156, 1, 204, 196},
    {"g4-3pages.tif", Outcome::Converts, 3307, 4677, 1, 400, 400},
    {"bilevel-2pages-ccittrle-packbits.tif", Outcome::Converts, 10, 10, 1, 100, 100},
    {"g4-fillorder2.tif", Outcome::Converts, 218, 84, 1, 300, 300},
    {"bilevel-raw-miniswhite-be.tif", Outcome::Converts, 157, 151, 1},
    {"g4-orientation3-rot180.tif", Outcome::Converts, 590, 88, 1, 96, 96},
    {"g4-orientation6-rot90.tif", Outcome::Converts, 590, 88, 1, 96, 96},
    {"g4-orientation8-rot270.tif", Outcome::Converts, 590, 88, 1, 96, 96},
    {"gray8-raw-be.tif", Outcome::Converts, 157, 151, 1},
    {"gray16-raw-be.tif", Outcome::Converts, 157, 151, 1},
    // libtiff's RGBA reader refuses 12-bit samples; nconvert unpacks them itself.
    {"gray12-raw.tif", Outcome::Converts, 100, 100, 1, 72, 72},
    {"gray8-alpha-planar-packbits.tif", Outcome::Converts, 64, 64, 1, 300, 300},
    {"palette8-be.tif", Outcome::Converts, 157, 151, 3},
    {"rgb8-raw-be.tif", Outcome::Converts, 157, 151, 3},
    {"rgb8-oldstyle-lzw-be.tif", Outcome::Converts, 512, 384, 3},
    {"rgb8-deflate-photoshop.tif", Outcome::Converts, 278, 374, 3, 72, 72},
    {"rgb16-raw-be.tif", Outcome::Converts, 157, 151, 3},
    {"rgb8-bigtiff.tif", Outcome::Converts, 128, 128, 3, 96, 96},
    {"rgba8-raw.tif", Outcome::Converts, 162, 20, 3, 72, 72},
    {"rgba16-lzw-be.tif", Outcome::Converts, 100, 40, 3, 72, 72},
    // libtiff's RGBA reader refuses 16-bit CMYK; nconvert converts the inks itself.
    {"cmyk16-raw.tif", Outcome::Converts, 100, 100, 3, 72, 72},
    {"cmyk8-jpeg-tiled.tif", Outcome::Converts, 100, 100, 3, 72, 72},
    {"ycbcr-jpeg-2x2-strips.tif", Outcome::Converts, 480, 360, 3},
    {"ycbcr-jpeg-tiled.tif", Outcome::Converts, 512, 384, 3},
    {"ojpeg-subsamp22-single-strip-be.tif", Outcome::Converts, 234, 213, 3, 75, 75},
    {"ojpeg-subsamp21-multi-strip.tif", Outcome::Converts, 392, 575, 3, 300, 300},
    // 28.34 pixels per centimetre.
    {"rgb8-tiled-planar-lzw.tif", Outcome::Converts, 278, 374, 3, 72, 72},
    {"gray8-subifd-chain.tif", Outcome::Converts, 1024, 512, 1},
    {"rgb8-webp.tif", Outcome::Converts, 128, 128, 3, 96, 96},
    {"float64-lzw-pred2-be.tif", Outcome::Converts, 20, 20, 1},
    {"bad-truncated-ifd.tif", Outcome::Fails},
    {"bad-bigtiff-ifd-offset-huge.tif", Outcome::Fails},
    {"bad-fuzz-deflate-ycbcr.tif", Outcome::Fails},
    {"bad-fuzz-g4-badcode.tif", Outcome::Fails},
    {"bad-fuzz-tiled-jpeg.tif", Outcome::Fails},
    {"bad-cve-2016-0740-spp65535.tif", Outcome::Fails},
    {"bad-g3-buffer-overflow.tif", Outcome::Fails},
    // Its only fault is a next-directory link to itself; only the first page is ever read.
    {"bad-ifd-loop-to-self.tif", Outcome::Converts, 20, 20, 1},
};

using toolrun::filesIn;
using toolrun::Run;

Run runConverter(const QStringList &arguments, const QString &workingDirectory = QString())
{
    return toolrun::runProgram(QStringLiteral(NCONVERT_PATH), arguments, workingDirectory);
}

using fixture::JpegPixels;
using fixture::readJpeg;

// An 8-bit gray page of one shade, LZW-compressed, without resolution.
fixture::StoredPage plainPage(int width, int height)
{
    fixture::StoredPage page;
    page.width = std::uint32_t(width);
    page.height = std::uint32_t(height);
    page.compression = COMPRESSION_LZW;
    page.samples.assign(std::size_t(width) * height, 128);
    return page;
}

bool writePage(const QString &path, const fixture::StoredPage &page)
{
    std::string error;
    return fixture::writeTiff(QFile::encodeName(path).toStdString(), {page}, &error);
}

enum class TestProfile { Press, WideGamut, LinearGray };

std::vector<std::uint8_t> profileBytes(TestProfile profile)
{
    switch (profile) {
    case TestProfile::Press: return fixture::pressCmykProfile();
    case TestProfile::WideGamut: return fixture::wideGamutRgbProfile();
    case TestProfile::LinearGray: return fixture::linearGrayProfile();
    }
    return {};
}

// A page of smooth gradients in every channel (so JPEG's own loss stays small), with an optional
// alpha falling from opaque at the top to 160 at the bottom.
struct ManagedPage
{
    static constexpr int width = 96;
    static constexpr int height = 64;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    int bits = 8;
    std::uint16_t alphaKind = 0; // none, or EXTRASAMPLE_ASSOCALPHA / EXTRASAMPLE_UNASSALPHA

    int channels() const
    {
        return photometric == PHOTOMETRIC_SEPARATED ? 4 : photometric == PHOTOMETRIC_RGB ? 3 : 1;
    }
    int maxValue() const { return (1 << bits) - 1; }
    // Colour channel c at (x, y), as stored before any alpha is applied.
    int value(int x, int y, int c) const
    {
        const double across = x / double(width - 1);
        const double down = y / double(height - 1);
        const double level[4] = {across, down, (across + down) / 2, 0.35 * (1 - across) * down};
        return int(std::lround(level[c] * maxValue()));
    }
    int alpha(int, int y) const { return alphaKind ? int(std::lround(255 - 95.0 * y / (height - 1))) : 255; }

    fixture::StoredPage stored(const std::vector<std::uint8_t> &profile) const
    {
        fixture::StoredPage page;
        page.width = width;
        page.height = height;
        page.photometric = photometric;
        page.bitsPerSample = bits;
        page.samplesPerPixel = channels() + (alphaKind ? 1 : 0);
        page.compression = COMPRESSION_ADOBE_DEFLATE;
        page.iccProfile = profile;
        if (alphaKind)
            page.extraSamples = {alphaKind};
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int a = alpha(x, y);
                for (int c = 0; c < channels(); ++c) {
                    const int v = value(x, y, c);
                    page.samples.push_back(std::uint16_t(alphaKind == EXTRASAMPLE_ASSOCALPHA ? std::lround(v * a / 255.0) : v));
                }
                if (alphaKind)
                    page.samples.push_back(std::uint16_t(std::lround(a * maxValue() / 255.0)));
            }
        }
        return page;
    }
};

struct JpegErrorExit
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// The same JPEG coded again losslessly with libjpeg's standard Huffman tables (its coefficients
// copied as they are); empty when libjpeg cannot read it.
QByteArray withStandardTables(const QByteArray &jpeg)
{
    jpeg_decompress_struct in{};
    jpeg_compress_struct out{};
    JpegErrorExit errors{};
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    in.err = jpeg_std_error(&errors.base);
    out.err = &errors.base;
    errors.base.error_exit = [](j_common_ptr common) { std::longjmp(reinterpret_cast<JpegErrorExit *>(common->err)->jump, 1); };
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&out);
        jpeg_destroy_decompress(&in);
        std::free(buffer);
        return {};
    }
    jpeg_create_decompress(&in);
    jpeg_create_compress(&out);
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char *>(jpeg.constData()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&in, TRUE);
    jvirt_barray_ptr *coefficients = jpeg_read_coefficients(&in);
    jpeg_copy_critical_parameters(&in, &out);
    out.optimize_coding = FALSE;
    jpeg_mem_dest(&out, &buffer, &size);
    jpeg_write_coefficients(&out, coefficients);
    jpeg_finish_compress(&out);
    jpeg_finish_decompress(&in);
    const QByteArray result(reinterpret_cast<const char *>(buffer), qsizetype(size));
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    std::free(buffer);
    return result;
}

// A page as libtiff decodes it (YCbCr turned into RGB by libjpeg, as the converter asks), turned
// upright as its orientation says, with the upright pixels next to a seam between two strips or
// tiles marked: libtiff decodes each piece alone, so colour sampled at half resolution is
// interpolated there without the neighbouring piece.
struct LibtiffPage
{
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<bool> nearSeam;
    qint64 jpegBytes = 0; // the compressed data of every piece and the shared tables
};

LibtiffPage decodeWithLibtiff(const QString &path)
{
    LibtiffPage page;
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(TIFFOpen(QFile::encodeName(path).constData(), "r"), &TIFFClose);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t samples = 1;
    std::uint16_t photometric = 0;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    if (!tif || !TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)
        || !TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) {
        return page;
    }
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    if (photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    const int n = samples;
    const bool tiled = TIFFIsTiled(tif.get());
    std::uint32_t pieceWidth = width;
    std::uint32_t pieceHeight = height;
    if (tiled) {
        TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &pieceWidth);
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &pieceHeight);
    } else {
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &pieceHeight);
        pieceHeight = std::min(pieceHeight, height);
    }
    const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tif.get()) : TIFFNumberOfStrips(tif.get());
    for (std::uint32_t i = 0; i < pieces; ++i)
        page.jpegBytes += qint64(TIFFGetStrileByteCount(tif.get(), i));
    std::uint32_t tablesSize = 0;
    void *tables = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_JPEGTABLES, &tablesSize, &tables))
        page.jpegBytes += tablesSize;

    std::vector<std::uint8_t> stored(std::size_t(width) * height * n);
    std::vector<std::uint8_t> piece(std::size_t(pieceWidth) * pieceHeight * n);
    for (std::uint32_t top = 0; top < height; top += pieceHeight) {
        for (std::uint32_t left = 0; left < width; left += pieceWidth) {
            const tmsize_t read = tiled ? TIFFReadEncodedTile(tif.get(), TIFFComputeTile(tif.get(), left, top, 0, 0), piece.data(), -1)
                                        : TIFFReadEncodedStrip(tif.get(), TIFFComputeStrip(tif.get(), top, 0), piece.data(), -1);
            if (read <= 0)
                return page;
            for (std::uint32_t r = 0; r < pieceHeight && top + r < height; ++r) {
                for (std::uint32_t c = 0; c < pieceWidth && left + c < width; ++c) {
                    for (int k = 0; k < n; ++k)
                        stored[(std::size_t(top + r) * width + left + c) * n + k] = piece[(std::size_t(r) * pieceWidth + c) * n + k];
                }
            }
        }
    }
    const bool transposed = orientation >= 5 && orientation <= 8;
    page.width = int(transposed ? height : width);
    page.height = int(transposed ? width : height);
    page.components = n;
    page.pixels.resize(stored.size());
    page.nearSeam.resize(std::size_t(width) * height);
    const auto seam = [](std::uint32_t at, std::uint32_t size) { return at % size == 0 || at % size == size - 1; };
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            // The stored column c and row r shown at the upright x, y.
            std::uint32_t c = std::uint32_t(x);
            std::uint32_t r = std::uint32_t(y);
            switch (orientation) {
            case 2: c = width - 1 - x; break;
            case 3: c = width - 1 - x; r = height - 1 - y; break;
            case 4: r = height - 1 - y; break;
            case 5: c = y; r = x; break;
            case 6: c = y; r = height - 1 - x; break;
            case 7: c = width - 1 - y; r = height - 1 - x; break;
            case 8: c = width - 1 - y; r = x; break;
            default: break;
            }
            const std::size_t at = std::size_t(y) * page.width + x;
            std::copy_n(&stored[(std::size_t(r) * width + c) * n], n, &page.pixels[at * n]);
            page.nearSeam[at] = (pieceHeight < height && seam(r, pieceHeight) && r != 0 && r != height - 1)
                || (pieceWidth < width && seam(c, pieceWidth) && c != 0 && c != width - 1);
        }
    }
    return page;
}

// Converts 8-bit sRGB pixels to CIE Lab for the colour differences.
class SrgbToLab
{
public:
    SrgbToLab()
    {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        m_transform = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsCloseProfile(srgb);
        cmsCloseProfile(lab);
    }
    ~SrgbToLab() { cmsDeleteTransform(m_transform); }
    cmsCIELab operator()(const std::uint8_t rgb[3]) const
    {
        cmsCIELab lab{};
        cmsDoTransform(m_transform, rgb, &lab, 1);
        return lab;
    }

private:
    cmsHTRANSFORM m_transform = nullptr;
};

} // namespace

class TestNconvertCorpus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void generated_data();
    void generated();
    void realWorld_data();
    void realWorld();
    void corpusIsFullyListed();
    void orientation_data();
    void orientation();
    void density_data();
    void density();
    void outputName_data();
    void outputName();
    void refused_data();
    void refused();
    void huffmanTablesAreOptimised_data();
    void huffmanTablesAreOptimised();
    void colourProfile_data();
    void colourProfile();
    void unusableColourProfile_data();
    void unusableColourProfile();
    void keptJpeg_data();
    void keptJpeg();
    void labPage_data();
    void labPage();
    void palettePage_data();
    void palettePage();

private:
    void verifyConverted(const Run &run, const QStringList &filesBefore, const QString &output);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestNconvertCorpus::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// A successful run: exit 0, nothing on stderr, the folder as before plus the output file.
void TestNconvertCorpus::verifyConverted(const Run &run, const QStringList &filesBefore, const QString &output)
{
    QVERIFY2(run.finished, "nconvert did not finish");
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    QVERIFY(run.standardError.isEmpty());
    QStringList expectedFiles = QStringList(filesBefore) << QFileInfo(output).fileName();
    expectedFiles.sort();
    QCOMPARE(filesIn(m_dir->path()), expectedFiles);
}

// Every layout the converter reads, written here: size, colour kind, density and the colour of
// each block of the upright picture.
void TestNconvertCorpus::generated_data()
{
    QTest::addColumn<int>("layoutIndex");
    const std::vector<fixture::Layout> &layouts = fixture::layouts();
    for (std::size_t i = 0; i < layouts.size(); ++i)
        QTest::newRow(layouts[i].name.c_str()) << int(i);
}

void TestNconvertCorpus::generated()
{
    QFETCH(int, layoutIndex);
    const fixture::Layout &layout = fixture::layouts().at(std::size_t(layoutIndex));
    const fixture::ExpectedJpeg &expected = layout.expected;
    const QString stem = QString::fromStdString(layout.name);
    const QString input = m_dir->filePath(stem + QStringLiteral(".tif"));
    std::string error;
    QVERIFY2(fixture::writeTiff(QFile::encodeName(input).toStdString(), layout.pages, &error), error.c_str());
    const QStringList before = filesIn(m_dir->path());
    const QString output = m_dir->filePath(stem + QStringLiteral(".jpg"));

    verifyConverted(runConverter({QStringLiteral("-out"), QStringLiteral("jpeg"), input}), before, output);
    if (QTest::currentTestFailed())
        return;
    const fixture::DecodedJpeg jpeg = readJpeg(output, JpegPixels::Decode);
    QVERIFY(jpeg.valid);
    QCOMPARE(jpeg.width, expected.width);
    QCOMPARE(jpeg.height, expected.height);
    QCOMPARE(jpeg.components, expected.components);
    QCOMPARE(jpeg.densityUnit, expected.densityUnit);
    QCOMPARE(jpeg.densityX, expected.densityX);
    QCOMPARE(jpeg.densityY, expected.densityY);
    for (const fixture::Probe &probe : expected.probes) {
        const int wanted[3] = {probe.red, probe.green, probe.blue};
        for (int c = 0; c < jpeg.components; ++c) {
            const int got = jpeg.at(probe.x, probe.y, c);
            QVERIFY2(qAbs(got - wanted[c]) <= expected.tolerance,
                     qPrintable(QStringLiteral("pixel %1,%2 component %3 is %4, expected %5")
                                    .arg(probe.x).arg(probe.y).arg(c).arg(got).arg(wanted[c])));
        }
    }
}

// The real-world files are kept beside the project, not in it; a clone without them still tests
// every layout above.
void TestNconvertCorpus::realWorld_data()
{
    if (!QDir(QStringLiteral(KESTRUNE_CORPUS_DIR)).exists())
        QSKIP(kNoRealCorpus);
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("components");
    QTest::addColumn<int>("dpiX");
    QTest::addColumn<int>("dpiY");
    for (const CorpusCase &c : kCorpus)
        QTest::newRow(c.file) << c.outcome << c.width << c.height << c.components << c.dpiX << c.dpiY;
}

void TestNconvertCorpus::realWorld()
{
    QFETCH(Outcome, outcome);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, components);
    QFETCH(int, dpiX);
    QFETCH(int, dpiY);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    const QString input = m_dir->filePath(name);
    QVERIFY(QFile::copy(QStringLiteral(KESTRUNE_CORPUS_DIR "/") + name, input));
    const QStringList before = filesIn(m_dir->path());
    const QString output = m_dir->filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".jpg"));

    const Run run = runConverter({QStringLiteral("-out"), QStringLiteral("jpeg"), input});
    QVERIFY2(run.finished, "nconvert did not finish");
    if (outcome == Outcome::Fails || (outcome == Outcome::ConvertsOrFails && run.exitCode != 0)) {
        toolrun::verifyCleanFailure(run, m_dir->path(), before);
        return;
    }
    verifyConverted(run, before, output);
    if (QTest::currentTestFailed())
        return;

    const fixture::DecodedJpeg jpeg = readJpeg(output);
    QVERIFY(jpeg.valid);
    QCOMPARE(jpeg.width, width);
    QCOMPARE(jpeg.height, height);
    QCOMPARE(jpeg.components, components);
    if (dpiX == 0) {
        QCOMPARE(jpeg.densityUnit, 0);
        QCOMPARE(jpeg.densityX, jpeg.densityY);
    } else {
        QCOMPARE(jpeg.densityUnit, 1);
        QCOMPARE(jpeg.densityX, dpiX);
        QCOMPARE(jpeg.densityY, dpiY);
    }
}

// A file added to the corpus must get a row above, with its expected outcome.
void TestNconvertCorpus::corpusIsFullyListed()
{
    const QDir folder(QStringLiteral(KESTRUNE_CORPUS_DIR));
    if (!folder.exists())
        QSKIP(kNoRealCorpus);
    const QStringList files = folder.entryList({QStringLiteral("*.tif")}, QDir::Files);
    QVERIFY(!files.isEmpty());
    QSet<QString> listed;
    for (const CorpusCase &c : kCorpus)
        listed.insert(QString::fromLatin1(c.file));
    for (const QString &file : files)
        QVERIFY2(listed.contains(file), qPrintable(file + QStringLiteral(" has no expected outcome")));
}

// The upright picture has four blocks of distinct gray; each Orientation value gets it stored the
// way that value describes, and nconvert must bring back the upright picture.
void TestNconvertCorpus::orientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::newRow("1 top-left") << 1;
    QTest::newRow("2 top-right (mirrored)") << 2;
    QTest::newRow("3 bottom-right (180)") << 3;
    QTest::newRow("4 bottom-left (flipped)") << 4;
    QTest::newRow("5 left-top (transposed)") << 5;
    QTest::newRow("6 right-top (90 clockwise)") << 6;
    QTest::newRow("7 right-bottom (transverse)") << 7;
    QTest::newRow("8 left-bottom (90 anticlockwise)") << 8;
}

void TestNconvertCorpus::orientation()
{
    QFETCH(int, orientation);
    constexpr int width = 64;
    constexpr int height = 32;
    const int blockShade[2][2] = {{20, 90}, {160, 235}}; // [top/bottom][left/right]
    auto upright = [&](int x, int y) { return blockShade[y >= height / 2][x >= width / 2]; };

    // Stored row r, column c shows the upright pixel the tag puts there.
    const bool transposed = orientation >= 5;
    fixture::StoredPage page = plainPage(transposed ? height : width, transposed ? width : height);
    page.orientation = std::uint16_t(orientation);
    page.resolutionX = 204;
    page.resolutionY = 98;
    for (int r = 0; r < int(page.height); ++r) {
        for (int c = 0; c < int(page.width); ++c) {
            int x = 0;
            int y = 0;
            switch (orientation) {
            case 1: x = c; y = r; break;
            case 2: x = width - 1 - c; y = r; break;
            case 3: x = width - 1 - c; y = height - 1 - r; break;
            case 4: x = c; y = height - 1 - r; break;
            case 5: x = r; y = c; break;
            case 6: x = width - 1 - r; y = c; break;
            case 7: x = width - 1 - r; y = height - 1 - c; break;
            case 8: x = r; y = height - 1 - c; break;
            }
            page.samples[std::size_t(r) * page.width + c] = static_cast<std::uint16_t>(upright(x, y));
        }
    }
    const QString input = m_dir->filePath(QStringLiteral("page.tif"));
    QVERIFY(writePage(input, page));

    const Run run = runConverter({QStringLiteral("-out"), QStringLiteral("jpeg"), input});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    const fixture::DecodedJpeg jpeg = readJpeg(m_dir->filePath(QStringLiteral("page.jpg")), JpegPixels::Decode);
    QVERIFY(jpeg.valid);
    QCOMPARE(jpeg.width, width);
    QCOMPARE(jpeg.height, height);
    QCOMPARE(jpeg.components, 1);
    // A 204 x 98 dpi fax page turned on its side is 98 x 204 dpi.
    QCOMPARE(jpeg.densityUnit, 1);
    QCOMPARE(jpeg.densityX, transposed ? 98 : 204);
    QCOMPARE(jpeg.densityY, transposed ? 204 : 98);
    for (int by = 0; by < 2; ++by) {
        for (int bx = 0; bx < 2; ++bx) {
            const int x = bx * width / 2 + width / 4;
            const int y = by * height / 2 + height / 4;
            QVERIFY2(qAbs(jpeg.at(x, y) - blockShade[by][bx]) <= 6,
                     qPrintable(QStringLiteral("block %1,%2 is %3").arg(bx).arg(by).arg(jpeg.at(x, y))));
        }
    }
}

void TestNconvertCorpus::density_data()
{
    QTest::addColumn<float>("resolutionX");
    QTest::addColumn<float>("resolutionY");
    QTest::addColumn<int>("resolutionUnit");
    QTest::addColumn<int>("densityUnit");
    QTest::addColumn<int>("densityX");
    QTest::addColumn<int>("densityY");

    QTest::newRow("fax 204 x 98 dpi") << 204.0f << 98.0f << int(RESUNIT_INCH) << 1 << 204 << 98;
    QTest::newRow("centimetres to inches") << 80.0f << 40.0f << int(RESUNIT_CENTIMETER) << 1 << 203 << 102;
    QTest::newRow("aspect ratio only") << 2.0f << 1.0f << int(RESUNIT_NONE) << 0 << 2 << 1;
    QTest::newRow("no resolution") << 0.0f << 0.0f << int(RESUNIT_INCH) << 0 << 1 << 1;
}

void TestNconvertCorpus::density()
{
    QFETCH(float, resolutionX);
    QFETCH(float, resolutionY);
    QFETCH(int, resolutionUnit);
    QFETCH(int, densityUnit);
    QFETCH(int, densityX);
    QFETCH(int, densityY);

    fixture::StoredPage page = plainPage(16, 16);
    page.resolutionX = resolutionX;
    page.resolutionY = resolutionY;
    page.resolutionUnit = std::uint16_t(resolutionUnit);
    const QString input = m_dir->filePath(QStringLiteral("page.tif"));
    QVERIFY(writePage(input, page));

    const Run run = runConverter({QStringLiteral("-out"), QStringLiteral("jpeg"), input});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    const fixture::DecodedJpeg jpeg = readJpeg(m_dir->filePath(QStringLiteral("page.jpg")));
    QVERIFY(jpeg.valid);
    QCOMPARE(jpeg.densityUnit, densityUnit);
    QCOMPARE(jpeg.densityX, densityX);
    QCOMPARE(jpeg.densityY, densityY);
}

void TestNconvertCorpus::outputName_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::newRow("last extension replaced") << "scan.final.tif" << "scan.final.jpg";
    QTest::newRow("upper-case extension") << "PAGE.TIFF" << "PAGE.jpg";
    QTest::newRow("no extension") << "page" << "page.jpg";
    QTest::newRow("spaces and a leading dash") << "-my page (2).tif" << "-my page (2).jpg";
    QTest::newRow("dotted folder") << "scans.v2/page" << "scans.v2/page.jpg";
}

void TestNconvertCorpus::outputName()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    const QString inputPath = m_dir->filePath(input);
    QVERIFY(QDir().mkpath(QFileInfo(inputPath).path()));
    QVERIFY(writePage(inputPath, plainPage(8, 8)));

    const Run run = runConverter({QStringLiteral("-out"), QStringLiteral("jpeg"), inputPath});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    QVERIFY(readJpeg(m_dir->filePath(output)).valid);
    QCOMPARE(filesIn(QFileInfo(inputPath).path()).size(), 2);
}

// Runs that must be refused: bad command lines, a page too large to convert, and a TIFF whose name
// would make the output replace it. "%1" stands for a small valid TIFF named `fixture`.
void TestNconvertCorpus::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QSize>("fixtureSize");

    const QString valid = QStringLiteral("page.tif");
    const QSize small(8, 8);
    QTest::newRow("no arguments") << QStringList() << valid << small;
    QTest::newRow("missing file") << QStringList{"-out", "jpeg"} << valid << small;
    QTest::newRow("other format") << QStringList{"-out", "png", "%1"} << valid << small;
    QTest::newRow("unknown switch") << QStringList{"-in", "jpeg", "%1"} << valid << small;
    QTest::newRow("extra argument") << QStringList{"-out", "jpeg", "%1", "%1"} << valid << small;
    QTest::newRow("no such file") << QStringList{"-out", "jpeg", "%1.missing"} << valid << small;
    QTest::newRow("folder") << QStringList{"-out", "jpeg", "."} << valid << small;
    QTest::newRow("output would replace input") << QStringList{"-out", "jpeg", "%1"} << QStringLiteral("page.jpg") << small;
    // Only the header claims this size; the refusal must come before any page-sized allocation.
    QTest::newRow("over the pixel limit") << QStringList{"-out", "jpeg", "%1"} << valid << QSize(50000, 30000);
}

void TestNconvertCorpus::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fixture);
    QFETCH(QSize, fixtureSize);

    const QString fixturePath = m_dir->filePath(fixture);
    if (fixtureSize.width() * qint64(fixtureSize.height()) > 1000000) {
        // A directory without image data: libtiff writes the tags, nconvert must never read further.
        fixture::StoredPage claimed;
        claimed.width = std::uint32_t(fixtureSize.width());
        claimed.height = std::uint32_t(fixtureSize.height());
        claimed.samplesPerPixel = 3;
        claimed.photometric = PHOTOMETRIC_RGB;
        claimed.rowsPerStrip = claimed.height;
        claimed.data = fixture::StoredData::Nothing;
        QVERIFY(writePage(fixturePath, claimed));
    } else {
        QVERIFY(writePage(fixturePath, plainPage(fixtureSize.width(), fixtureSize.height())));
    }
    QFile fixtureFile(fixturePath);
    QVERIFY(fixtureFile.open(QIODevice::ReadOnly));
    const QByteArray fixtureBytes = fixtureFile.readAll();
    fixtureFile.close();
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%1"), fixturePath);
    const QStringList before = filesIn(m_dir->path());

    const Run run = runConverter(arguments, m_dir->path());

    toolrun::verifyCleanFailure(run, m_dir->path(), before);
    QVERIFY(fixtureFile.open(QIODevice::ReadOnly));
    QCOMPARE(fixtureFile.readAll(), fixtureBytes);
}

// Every JPEG the converter writes has Huffman tables of its own: smaller than the same picture
// with the standard tables, and the same pixels.
void TestNconvertCorpus::huffmanTablesAreOptimised_data()
{
    QTest::addColumn<QString>("layout");
    for (const char *name : {"bilevel-g4", "gray8", "rgb8", "cmyk8", "ycbcr-jpeg"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestNconvertCorpus::huffmanTablesAreOptimised()
{
    QFETCH(QString, layout);
    const auto &all = fixture::layouts();
    const auto found = std::find_if(all.begin(), all.end(), [&](const auto &l) { return l.name == layout.toStdString(); });
    QVERIFY(found != all.end());
    const QString input = m_dir->filePath(layout + QStringLiteral(".tif"));
    std::string error;
    QVERIFY2(fixture::writeTiff(QFile::encodeName(input).toStdString(), found->pages, &error), error.c_str());
    const Run run = runConverter({QStringLiteral("-out"), QStringLiteral("jpeg"), input});
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    QFile file(m_dir->filePath(layout + QStringLiteral(".jpg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray optimised = file.readAll();

    const QByteArray standard = withStandardTables(optimised);
    QVERIFY(!standard.isEmpty());
    QVERIFY2(optimised.size() < standard.size(),
             qPrintable(QStringLiteral("%1 bytes, %2 with the standard tables").arg(optimised.size()).arg(standard.size())));
    const std::vector<std::uint8_t> pixels = fixture::decodeJpegBytes(optimised, JpegPixels::Decode).pixels;
    QVERIFY(!pixels.empty());
    QVERIFY(pixels == fixture::decodeJpegBytes(standard, JpegPixels::Decode).pixels);
}

// A page with an embedded profile shows the colours LittleCMS makes of it in sRGB (relative
// colorimetric, black point compensation, alpha laid over white afterwards), within JPEG's loss;
// the plain conversion that ignores the profile is far from them on the same pages.
void TestNconvertCorpus::colourProfile_data()
{
    QTest::addColumn<int>("photometric");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("alphaKind");
    QTest::addColumn<TestProfile>("profile");
    const int cmyk = PHOTOMETRIC_SEPARATED;
    const int rgb = PHOTOMETRIC_RGB;
    const int gray = PHOTOMETRIC_MINISBLACK;
    const TestProfile press = TestProfile::Press;
    const TestProfile wide = TestProfile::WideGamut;
    QTest::newRow("cmyk8 press") << cmyk << 8 << 0 << press;
    QTest::newRow("cmyk16 press") << cmyk << 16 << 0 << press;
    QTest::newRow("cmyk8 press, associated alpha") << cmyk << 8 << int(EXTRASAMPLE_ASSOCALPHA) << press;
    QTest::newRow("rgb8 wide gamut") << rgb << 8 << 0 << wide;
    QTest::newRow("rgb16 wide gamut, unassociated alpha") << rgb << 16 << int(EXTRASAMPLE_UNASSALPHA) << wide;
    QTest::newRow("gray8 linear") << gray << 8 << 0 << TestProfile::LinearGray;
}

void TestNconvertCorpus::colourProfile()
{
    QFETCH(int, photometric);
    QFETCH(int, bits);
    QFETCH(int, alphaKind);
    QFETCH(TestProfile, profile);
    ManagedPage page;
    page.photometric = std::uint16_t(photometric);
    page.bits = bits;
    page.alphaKind = std::uint16_t(alphaKind);
    const std::vector<std::uint8_t> bytes = profileBytes(profile);
    QVERIFY(!bytes.empty());
    const QString input = m_dir->filePath(QStringLiteral("page.tif"));
    std::string error;
    QVERIFY2(fixture::writeTiff(QFile::encodeName(input).toStdString(), {page.stored(bytes)}, &error),
             error.c_str());
    const QStringList before = filesIn(m_dir->path());
    const QString output = m_dir->filePath(QStringLiteral("page.jpg"));
    verifyConverted(runConverter({QStringLiteral("-out"), QStringLiteral("jpeg"), input}), before, output);
    if (QTest::currentTestFailed())
        return;
    const fixture::DecodedJpeg jpeg = readJpeg(output, JpegPixels::Decode);
    QVERIFY(jpeg.valid);
    QCOMPARE(jpeg.width, ManagedPage::width);
    QCOMPARE(jpeg.components, page.channels() == 1 ? 1 : 3);

    // The reference: LittleCMS's own conversion of the stored colours to sRGB.
    cmsHPROFILE source = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const cmsUInt32Number format = page.channels() == 4 ? TYPE_CMYK_16 : page.channels() == 3 ? TYPE_RGB_16 : TYPE_GRAY_16;
    cmsHTRANSFORM managed = cmsCreateTransform(source, format, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                               cmsFLAGS_BLACKPOINTCOMPENSATION);
    cmsCloseProfile(source);
    cmsCloseProfile(srgb);
    QVERIFY(managed);
    const SrgbToLab lab;
    double managedTotal = 0;
    double plainTotal = 0;
    for (int y = 0; y < ManagedPage::height; ++y) {
        for (int x = 0; x < ManagedPage::width; ++x) {
            std::uint16_t in[4] = {};
            int plain[3] = {};
            for (int c = 0; c < page.channels(); ++c)
                in[c] = std::uint16_t(std::lround(page.value(x, y, c) * 65535.0 / page.maxValue()));
            for (int c = 0; c < 3; ++c) {
                // What a page without a profile gets: the samples as sRGB, CMYK by the plain formula.
                const auto level = [&](int channel) { return in[channel] / 257.0; };
                plain[c] = page.channels() == 4 ? int((255 - level(3)) * (255 - level(c)) / 255)
                                                : int(std::lround(level(page.channels() == 3 ? c : 0)));
            }
            std::uint8_t wanted[3];
            cmsDoTransform(managed, in, wanted, 1);
            const double a = page.alpha(x, y) / 255.0;
            std::uint8_t reference[3];
            std::uint8_t today[3];
            std::uint8_t got[3];
            for (int c = 0; c < 3; ++c) {
                reference[c] = std::uint8_t(std::lround(wanted[c] * a + 255 * (1 - a)));
                today[c] = std::uint8_t(std::lround(plain[c] * a + 255 * (1 - a)));
                got[c] = std::uint8_t(jpeg.at(x, y, jpeg.components == 1 ? 0 : c));
            }
            cmsCIELab referenceLab = lab(reference);
            cmsCIELab todayLab = lab(today);
            cmsCIELab gotLab = lab(got);
            managedTotal += cmsDeltaE(&referenceLab, &gotLab);
            plainTotal += cmsDeltaE(&referenceLab, &todayLab);
        }
    }
    cmsDeleteTransform(managed);
    const double pixels = double(ManagedPage::width) * ManagedPage::height;
    const double managedMean = managedTotal / pixels;
    const double plainMean = plainTotal / pixels;
    QVERIFY2(managedMean <= 2.5, qPrintable(QStringLiteral("mean colour difference %1").arg(managedMean)));
    QVERIFY2(plainMean > 5.0, qPrintable(QStringLiteral("the profile changes too little to show: %1").arg(plainMean)));
}

// A CIE L*a*b* page shows the colours LittleCMS makes of its values in sRGB, black as black and
// white as white, within JPEG's loss.
void TestNconvertCorpus::labPage_data()
{
    QTest::addColumn<int>("bits");
    QTest::newRow("8 bits") << 8;
    QTest::newRow("16 bits") << 16;
}

void TestNconvertCorpus::labPage()
{
    QFETCH(int, bits);
    constexpr int width = 64;
    constexpr int height = 48;
    // A black block top left, a white one bottom right (each a whole block of JPEG's halved
    // colour, so no colour from beside them reaches their middle), and smooth colours over L*, a* and b*
    // between (as photographs have them: JPEG's halved colour resolution costs little there).
    const auto colour = [](int x, int y) -> cmsCIELab {
        if (x < 16 && y < 16)
            return {0, 0, 0};
        if (x >= width - 16 && y >= height - 16)
            return {100, 0, 0};
        return {30 + 60.0 * (x + y) / (width + height - 2), -30 + 60.0 * x / (width - 1), 30 - 60.0 * y / (height - 1)};
    };
    // The values as stored, and as they read back: L* unsigned, a* and b* signed.
    const auto stored = [&](int x, int y) {
        const cmsCIELab lab = colour(x, y);
        if (bits == 8)
            return std::array<long, 3>{std::lround(lab.L * 255 / 100), std::lround(lab.a), std::lround(lab.b)};
        return std::array<long, 3>{std::lround(lab.L * 65535 / 100), std::lround(lab.a * 256), std::lround(lab.b * 256)};
    };
    const auto storedLab = [&](int x, int y) {
        const std::array<long, 3> v = stored(x, y);
        const double full = bits == 8 ? 255 : 65535;
        const double unit = bits == 8 ? 1 : 256;
        return cmsCIELab{v[0] * 100 / full, v[1] / unit, v[2] / unit};
    };
    const QString input = m_dir->filePath(QStringLiteral("lab.tif"));
    {
        std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(QFile::encodeName(input).constData(), "w"), &TIFFClose);
        QVERIFY(tiff);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(height));
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits));
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_CIELAB));
        TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
        std::vector<std::uint8_t> row(std::size_t(width) * 3 * std::size_t(bits / 8));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::array<long, 3> v = stored(x, y);
                for (int c = 0; c < 3; ++c) {
                    const std::size_t at = std::size_t(x) * 3 + std::size_t(c);
                    if (bits == 8)
                        row[at] = std::uint8_t(v[std::size_t(c)] & 0xff);
                    else
                        reinterpret_cast<std::uint16_t *>(row.data())[at] = std::uint16_t(v[std::size_t(c)] & 0xffff);
                }
            }
            QVERIFY(TIFFWriteScanline(tiff.get(), row.data(), std::uint32_t(y), 0) >= 0);
        }
    }
    const QStringList before = filesIn(m_dir->path());
    const QString output = m_dir->filePath(QStringLiteral("lab.jpg"));
    verifyConverted(runConverter({QStringLiteral("-out"), QStringLiteral("jpeg"), input}), before, output);
    if (QTest::currentTestFailed())
        return;
    const fixture::DecodedJpeg jpeg = readJpeg(output, JpegPixels::Decode);
    QVERIFY(jpeg.valid);
    QCOMPARE(jpeg.components, 3);

    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toSrgb = cmsCreateTransform(lab, TYPE_Lab_DBL, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                              cmsFLAGS_BLACKPOINTCOMPENSATION);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    QVERIFY(toSrgb);
    const SrgbToLab toLab;
    double total = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const cmsCIELab value = storedLab(x, y);
            std::uint8_t wanted[3];
            cmsDoTransform(toSrgb, &value, wanted, 1);
            const std::uint8_t got[3] = {std::uint8_t(jpeg.at(x, y, 0)), std::uint8_t(jpeg.at(x, y, 1)), std::uint8_t(jpeg.at(x, y, 2))};
            const cmsCIELab wantedLab = toLab(wanted);
            const cmsCIELab gotLab = toLab(got);
            total += cmsDeltaE(&wantedLab, &gotLab);
        }
    }
    cmsDeleteTransform(toSrgb);
    const double mean = total / (width * height);
    // JPEG's own loss on this small page with hard black and white edges is about 1.5; libtiff's
    // own Lab conversion is off by 5 and more.
    QVERIFY2(mean <= 2.0, qPrintable(QStringLiteral("mean colour difference %1").arg(mean)));
    for (int c = 0; c < 3; ++c) {
        QVERIFY2(jpeg.at(8, 8, c) <= 3, qPrintable(QStringLiteral("black has %1 in channel %2").arg(jpeg.at(8, 8, c)).arg(c)));
        QVERIFY2(jpeg.at(width - 8, height - 8, c) >= 252,
                 qPrintable(QStringLiteral("white has %1 in channel %2").arg(jpeg.at(width - 8, height - 8, c)).arg(c)));
    }
}

// With lossless pages asked for, a palette page of few colours, or one whose PNG is no larger
// than about its JPEG, becomes a palette PNG of as many bits as its colours need, every pixel
// exact; without, it stays a JPEG.
void TestNconvertCorpus::palettePage_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<bool>("dithered");
    QTest::addColumn<bool>("lossless");
    QTest::addColumn<int>("pngBits"); // 0: a JPEG is written
    QTest::newRow("16 colours, dithered") << 4 << true << true << 4;
    QTest::newRow("2 colours, red and blue") << 1 << true << true << 1;
    QTest::newRow("256 colours, bands") << 8 << false << true << 8;
    QTest::newRow("16 colours, JPEG asked for") << 4 << true << false << 0;
}

void TestNconvertCorpus::palettePage()
{
    QFETCH(int, bits);
    QFETCH(bool, dithered);
    QFETCH(bool, lossless);
    QFETCH(int, pngBits);
    constexpr int width = 320;
    constexpr int height = 240;
    const int colours = 1 << bits;
    // Colours far apart, as a drawing's or a chart's; the dithered page mixes neighbours pixel by
    // pixel, the banded one runs through every colour in wide bands.
    std::vector<std::uint16_t> red(static_cast<std::size_t>(colours)), green(red.size()), blue(red.size());
    for (int i = 0; i < colours; ++i) {
        red[std::size_t(i)] = std::uint16_t(((i * 97) % 256) * 257);
        green[std::size_t(i)] = std::uint16_t(((i * 57 + 40) % 256) * 257);
        blue[std::size_t(i)] = std::uint16_t(((255 - i * 31) & 255) * 257);
    }
    const auto index = [&](int x, int y) {
        return dithered ? (x / 7 + y / 5 + ((x ^ y) & 1)) % colours : (x / 4 + y / 60) % colours;
    };
    const QString input = m_dir->filePath(QStringLiteral("palette.tif"));
    {
        std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(QFile::encodeName(input).constData(), "w"), &TIFFClose);
        QVERIFY(tiff);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(height));
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits));
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_PALETTE));
        TIFFSetField(tiff.get(), TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_LZW));
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
        std::vector<std::uint8_t> row(std::size_t(width * bits + 7) / 8);
        for (int y = 0; y < height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < width; ++x)
                row[std::size_t(x * bits / 8)] |= std::uint8_t(index(x, y) << (8 - bits - (x * bits) % 8));
            QVERIFY(TIFFWriteScanline(tiff.get(), row.data(), std::uint32_t(y), 0) >= 0);
        }
    }
    QStringList arguments{QStringLiteral("-out"), QStringLiteral("jpeg"), input};
    if (lossless)
        arguments = QStringList{QStringLiteral("-bilevel"), QStringLiteral("png")} + arguments;
    const QStringList before = filesIn(m_dir->path());
    const QString output = m_dir->filePath(pngBits ? QStringLiteral("palette.png") : QStringLiteral("palette.jpg"));
    verifyConverted(runConverter(arguments), before, output);
    if (QTest::currentTestFailed() || !pngBits)
        return;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    QVERIFY(png_image_begin_read_from_file(&image, QFile::encodeName(output).constData()));
    QCOMPARE(int(image.width), width);
    QCOMPARE(int(image.height), height);
    QVERIFY(image.format & PNG_FORMAT_FLAG_COLORMAP);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    QVERIFY(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(index(x, y));
            const std::uint8_t *got = &pixels[(std::size_t(y) * width + std::size_t(x)) * 3];
            wrong += got[0] != red[i] / 257 || got[1] != green[i] / 257 || got[2] != blue[i] / 257;
        }
    }
    QCOMPARE(wrong, 0);
    // The bit depth stands in the header: byte 24 of the file.
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(int(file.read(25).at(24)), pngBits);
}

// A profile that cannot serve the page is left aside with one warning line; the page converts
// exactly as one without a profile.
void TestNconvertCorpus::unusableColourProfile_data()
{
    QTest::addColumn<int>("photometric");
    QTest::addColumn<QByteArray>("profile");
    QByteArray damaged = QByteArray(128, char(0x5a));
    damaged.replace(36, 4, "acsp");
    const std::vector<std::uint8_t> wide = fixture::wideGamutRgbProfile();
    const QByteArray rgbProfile(reinterpret_cast<const char *>(wide.data()), qsizetype(wide.size()));
    QTest::newRow("damaged") << int(PHOTOMETRIC_RGB) << damaged;
    QTest::newRow("cut short") << int(PHOTOMETRIC_RGB) << rgbProfile.left(rgbProfile.size() / 2);
    QTest::newRow("RGB profile on a CMYK page") << int(PHOTOMETRIC_SEPARATED) << rgbProfile;
    QTest::newRow("RGB profile on a gray page") << int(PHOTOMETRIC_MINISBLACK) << rgbProfile;
}

void TestNconvertCorpus::unusableColourProfile()
{
    QFETCH(int, photometric);
    QFETCH(QByteArray, profile);
    ManagedPage page;
    page.photometric = std::uint16_t(photometric);
    const QString plainInput = m_dir->filePath(QStringLiteral("plain.tif"));
    const QString input = m_dir->filePath(QStringLiteral("page.tif"));
    std::string error;
    QVERIFY(fixture::writeTiff(QFile::encodeName(plainInput).toStdString(), {page.stored({})}, &error));
    QVERIFY(fixture::writeTiff(QFile::encodeName(input).toStdString(),
                                         {page.stored(std::vector<std::uint8_t>(profile.begin(), profile.end()))}, &error));

    const Run plain = runConverter({QStringLiteral("-out"), QStringLiteral("jpeg"), plainInput});
    QVERIFY2(plain.exitCode == 0, plain.standardError.constData());
    const Run run = runConverter({QStringLiteral("-out"), QStringLiteral("jpeg"), input});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    QVERIFY2(run.standardError.startsWith("nconvert: warning: " + QFile::encodeName(input) + ": "),
             run.standardError.constData());
    QVERIFY2(run.standardError.contains("colour profile"), run.standardError.constData());
    QCOMPARE(run.standardError.count('\n'), 1);
    QFile plainJpeg(m_dir->filePath(QStringLiteral("plain.jpg")));
    QFile jpeg(m_dir->filePath(QStringLiteral("page.jpg")));
    QVERIFY(plainJpeg.open(QIODevice::ReadOnly) && jpeg.open(QIODevice::ReadOnly));
    QCOMPARE(jpeg.readAll(), plainJpeg.readAll());
}

// A page stored as new-style JPEG keeps its compressed data: the picture decodes to exactly the
// pixels libtiff decodes from the page, turned upright, except next to a seam between two pieces
// (where the joined picture interpolates colour across it) and is no larger than the page's JPEG
// data. A turn that would move a partly filled block row to the top or left cannot be done
// losslessly; that page is decoded and coded afresh, and still shows the right picture.
void TestNconvertCorpus::keptJpeg_data()
{
    QTest::addColumn<QString>("corpusFile"); // empty: the page described by the other columns
    QTest::addColumn<int>("photometric");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("tiled");
    QTest::addColumn<int>("rowsPerStrip");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("kept");
    const int ycbcr = PHOTOMETRIC_YCBCR;
    const int gray = PHOTOMETRIC_MINISBLACK;
    const QSize whole(96, 64);
    QTest::newRow("ycbcr, one strip") << QString() << ycbcr << whole << false << 64 << 1 << true;
    QTest::newRow("ycbcr, strips of 16 rows") << QString() << ycbcr << whole << false << 16 << 1 << true;
    QTest::newRow("ycbcr, tiled") << QString() << ycbcr << whole << true << 0 << 1 << true;
    QTest::newRow("gray, strips, upside down") << QString() << gray << QSize(88, 64) << false << 16 << 3 << true;
    QTest::newRow("ycbcr, one strip, orientation 6") << QString() << ycbcr << whole << false << 64 << 6 << true;
    QTest::newRow("gray, tiled, orientation 6") << QString() << gray << whole << true << 0 << 6 << true;
    QTest::newRow("ycbcr, orientation 5, partial units") << QString() << ycbcr << QSize(90, 60) << false << 16 << 5 << true;
    QTest::newRow("ycbcr, orientation 6, partial units") << QString() << ycbcr << QSize(90, 60) << false << 16 << 6 << false;
    QTest::newRow("ycbcr, upside down, partial units") << QString() << ycbcr << QSize(90, 60) << false << 60 << 3 << false;
    QTest::newRow("ycbcr-jpeg-2x2-strips.tif") << QStringLiteral("ycbcr-jpeg-2x2-strips.tif") << 0 << QSize() << false << 0 << 1 << true;
    QTest::newRow("ycbcr-jpeg-tiled.tif") << QStringLiteral("ycbcr-jpeg-tiled.tif") << 0 << QSize() << false << 0 << 1 << true;
}

void TestNconvertCorpus::keptJpeg()
{
    QFETCH(QString, corpusFile);
    QFETCH(int, photometric);
    QFETCH(QSize, size);
    QFETCH(bool, tiled);
    QFETCH(int, rowsPerStrip);
    QFETCH(int, orientation);
    QFETCH(bool, kept);

    const QString input = m_dir->filePath(QStringLiteral("page.tif"));
    if (corpusFile.isEmpty()) {
        fixture::StoredPage page;
        page.width = std::uint32_t(size.width());
        page.height = std::uint32_t(size.height());
        page.photometric = std::uint16_t(photometric);
        page.compression = COMPRESSION_JPEG;
        page.jpegFromRgb = photometric == PHOTOMETRIC_YCBCR;
        page.samplesPerPixel = page.jpegFromRgb ? 3 : 1;
        page.tiled = tiled;
        page.rowsPerStrip = std::uint32_t(rowsPerStrip);
        page.orientation = std::uint16_t(orientation);
        page.resolutionX = 300;
        page.resolutionY = 150;
        // Edges, gradients and texture in every channel, so every block has coefficients of its own.
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                for (int c = 0; c < page.samplesPerPixel; ++c)
                    page.samples.push_back(std::uint16_t((x * (3 + c) + y * (5 - c) + (x * y % 23) * 5 + (x / 11 + y / 7) % 2 * 90) & 0xff));
            }
        }
        std::string error;
        QVERIFY2(fixture::writeTiff(QFile::encodeName(input).toStdString(), {page}, &error), error.c_str());
    } else {
        if (!QDir(QStringLiteral(KESTRUNE_CORPUS_DIR)).exists())
            QSKIP(kNoRealCorpus);
        QVERIFY(QFile::copy(QStringLiteral(KESTRUNE_CORPUS_DIR "/") + corpusFile, input));
    }
    const LibtiffPage expected = decodeWithLibtiff(input);
    QVERIFY(!expected.pixels.empty());

    const QStringList before = filesIn(m_dir->path());
    const QString output = m_dir->filePath(QStringLiteral("page.jpg"));
    verifyConverted(runConverter({QStringLiteral("-out"), QStringLiteral("jpeg"), input}), before, output);
    if (QTest::currentTestFailed())
        return;
    const fixture::DecodedJpeg jpeg = readJpeg(output, JpegPixels::Decode);
    QVERIFY(jpeg.valid);
    QCOMPARE(jpeg.width, expected.width);
    QCOMPARE(jpeg.height, expected.height);
    QCOMPARE(jpeg.components, expected.components);
    if (corpusFile.isEmpty()) {
        const bool transposed = orientation >= 5;
        QCOMPARE(jpeg.densityUnit, 1);
        QCOMPARE(jpeg.densityX, transposed ? 150 : 300);
        QCOMPARE(jpeg.densityY, transposed ? 300 : 150);
    }

    int largestAway = 0;
    int largestNearSeam = 0;
    double total = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        const int difference = qAbs(int(jpeg.pixels[i]) - int(expected.pixels[i]));
        int &largest = expected.nearSeam[i / std::size_t(expected.components)] ? largestNearSeam : largestAway;
        largest = std::max(largest, difference);
        total += difference;
    }
    const double mean = total / double(expected.pixels.size());
    const QString differences = QStringLiteral("largest difference %1, next to seams %2, mean %3")
                                    .arg(largestAway).arg(largestNearSeam).arg(mean);
    if (kept) {
        // The same coefficients decode to the same pixels; a turned block only rounds differently
        // in libjpeg's inverse transform (and, for colour, in its upsampling), by a step or two.
        const int rounding = orientation == 1 ? 0 : expected.components == 1 ? 1 : 3;
        QVERIFY2(largestAway <= rounding, qPrintable(differences));
        QVERIFY2(largestNearSeam <= 64, qPrintable(differences));
        const qint64 bytes = QFileInfo(output).size();
        QVERIFY2(bytes <= expected.jpegBytes * 103 / 100,
                 qPrintable(QStringLiteral("%1 bytes from %2 bytes of JPEG data").arg(bytes).arg(expected.jpegBytes)));
    } else {
        // Coded again: close to the page everywhere, no block of padding turned into view.
        QVERIFY2(mean <= 10, qPrintable(differences));
    }
}

QTEST_GUILESS_MAIN(TestNconvertCorpus)
#include "tst_nconvert_corpus.moc"
