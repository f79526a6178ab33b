// The converter reuses the Huffman tables it made for one page on the later pages of the kind: the
// pictures keep their coefficients (the same pixels as the page coded by libjpeg's plain scanline
// way, and as the page coded with its own tables), every symbol a later page needs has a code,
// and a page far from the one the tables came from makes the converter learn them again.

#include "converter.h"
#include "fixtures/jpegreader.h"
#include "fixtures/tiffwriter.h"
#include "huffmantables.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

using kestrune::nconvert::ConvertOptions;
using kestrune::nconvert::HuffmanTableStore;
using fixture::StoredPage;

// Large enough that the converter learns from the page (128 x 96 blocks), and neither side a
// whole number of blocks, so the edges are filled in as libjpeg fills them.
constexpr std::uint32_t kWidth = 1021;
constexpr std::uint32_t kHeight = 763;

enum class Content { Text, Gray, Colour, BlankGray };

// A small deterministic generator, so a page's content follows from its seed alone.
struct Noise
{
    std::uint32_t state;
    std::uint16_t next(std::uint16_t below)
    {
        state = state * 1664525u + 1013904223u;
        return std::uint16_t((state >> 16) % below);
    }
};

// Lines of letter-like strokes on paper (bilevel: one bit, 1 is ink), or gradients with noise.
StoredPage page(Content content, std::uint32_t seed)
{
    StoredPage stored;
    stored.width = kWidth;
    stored.height = kHeight;
    stored.resolutionX = stored.resolutionY = 300;
    const int samples = content == Content::Colour ? 3 : 1;
    stored.samplesPerPixel = samples;
    stored.photometric = content == Content::Colour ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (content == Content::Text) {
        stored.bitsPerSample = 1;
        stored.photometric = PHOTOMETRIC_MINISWHITE;
        stored.compression = COMPRESSION_CCITTFAX4;
    }
    Noise noise{seed};
    stored.samples.reserve(std::size_t(kWidth) * kHeight * samples);
    // One letter for every 16 columns, the last of them cut by the page edge.
    std::vector<std::uint16_t> letters((kWidth + 15) / 16);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        if (y % 40 == 0) {
            for (std::uint16_t &letter : letters)
                letter = noise.next(32);
        }
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t inLine = y % 40;
            const std::uint32_t inLetter = x % 16;
            const std::uint16_t shape = letters[x / 16];
            const bool ink = inLine >= 10 && inLine < 30 && inLetter < 12
                && (((shape & 1) && inLetter < 3) || ((shape & 2) && inLetter >= 9) || ((shape & 4) && inLine < 13)
                    || ((shape & 8) && inLine >= 27));
            switch (content) {
            case Content::Text:
                stored.samples.push_back(ink ? 1 : 0);
                break;
            case Content::Gray:
                stored.samples.push_back(std::uint16_t(std::clamp(int(x / 8 + y / 6) % 200 + noise.next(40) - (ink ? 120 : 0), 0, 255)));
                break;
            case Content::Colour:
                for (int c = 0; c < 3; ++c)
                    stored.samples.push_back(std::uint16_t((x / (4 + c) + y / (5 + c) + noise.next(30)) % 256));
                break;
            case Content::BlankGray:
                stored.samples.push_back(200);
                break;
            }
        }
    }
    return stored;
}

// The page's 8-bit pixels coded by libjpeg's plain scanline way at the converter's quality,
// with the standard Huffman tables.
QByteArray plainJpeg(const StoredPage &stored)
{
    const int components = stored.samplesPerPixel;
    std::vector<std::uint8_t> row(std::size_t(stored.width) * components);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = stored.width;
    info.image_height = stored.height;
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (std::uint32_t y = 0; y < stored.height; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::uint16_t sample = stored.samples[std::size_t(y) * row.size() + i];
            row[i] = stored.bitsPerSample == 1 ? (sample ? 0 : 255) : std::uint8_t(sample);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray jpeg(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return jpeg;
}

QByteArray readAll(const std::filesystem::path &path)
{
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<std::uint8_t> pixels(const QByteArray &jpeg)
{
    return fixture::decodeJpegBytes(jpeg, fixture::JpegPixels::Decode).pixels;
}

// The picture's Huffman table segments (DHT), as they stand in the file.
QByteArray huffmanSegments(const QByteArray &jpeg)
{
    QByteArray segments;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xff) {
        const quint8 marker = quint8(jpeg[at + 1]);
        if (marker == 0xda)
            break;
        const qsizetype length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
        if (marker == 0xc4)
            segments += jpeg.mid(at, length + 2);
        at += length + 2;
    }
    return segments;
}

} // namespace

class TestHuffmanTables : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void reusedTablesKeepPixels_data();
    void reusedTablesKeepPixels();
    void driftingPageIsLearntAgain();

private:
    // Converts page `index` of `tiff` with `tables` into NAME.jpg and returns its bytes.
    QByteArray convert(const std::string &tiff, std::uint32_t index, HuffmanTableStore &tables, const QString &name);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHuffmanTables::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QByteArray TestHuffmanTables::convert(const std::string &tiff, std::uint32_t index, HuffmanTableStore &tables,
                                      const QString &name)
{
    ConvertOptions options;
    options.pageIndex = index;
    options.huffmanTables = &tables;
    const std::filesystem::path stem = m_dir->filePath(name).toStdString();
    return readAll(kestrune::nconvert::convertPage(tiff, stem, options).output);
}

// A page coded with tables learnt from another page of its kind shows the pixels it shows coded
// with its own tables; the tables are the learnt ones, and save bytes over libjpeg's standard ones.
// The first page of the kind teaches them; the blank first page makes the next page need symbols
// it never used.
void TestHuffmanTables::reusedTablesKeepPixels_data()
{
    QTest::addColumn<int>("teacher");
    QTest::addColumn<int>("content");
    QTest::newRow("bilevel text") << int(Content::Text) << int(Content::Text);
    QTest::newRow("gray") << int(Content::Gray) << int(Content::Gray);
    QTest::newRow("colour") << int(Content::Colour) << int(Content::Colour);
    QTest::newRow("gray after a blank page") << int(Content::BlankGray) << int(Content::Gray);
}

void TestHuffmanTables::reusedTablesKeepPixels()
{
    QFETCH(int, teacher);
    QFETCH(int, content);
    const std::string tiff = m_dir->filePath(QStringLiteral("pages.tif")).toStdString();
    const StoredPage secondPage = page(Content(content), 2);
    std::string error;
    QVERIFY2(fixture::writeTiff(tiff, {page(Content(teacher), 1), secondPage, page(Content(content), 3)}, &error),
             error.c_str());

    HuffmanTableStore run;
    convert(tiff, 0, run, QStringLiteral("first"));
    const QByteArray second = convert(tiff, 1, run, QStringLiteral("second"));
    const QByteArray third = convert(tiff, 2, run, QStringLiteral("third"));
    HuffmanTableStore fresh;
    const QByteArray alone = convert(tiff, 1, fresh, QStringLiteral("alone"));

    QVERIFY(!second.isEmpty() && !alone.isEmpty());
    const std::vector<std::uint8_t> plain = pixels(plainJpeg(secondPage));
    QVERIFY(!plain.empty());
    QVERIFY2(pixels(alone) == plain, "the page with its own tables decodes to other pixels");
    QVERIFY2(pixels(second) == plain, "the page with reused tables decodes to other pixels");
    QVERIFY2(huffmanSegments(second) != huffmanSegments(alone), "the page was coded with tables of its own");
    if (teacher == content) {
        QCOMPARE(huffmanSegments(third), huffmanSegments(second));
        QVERIFY2(second.size() < alone.size() * 102 / 100,
                 qPrintable(QStringLiteral("%1 bytes, %2 with its own tables").arg(second.size()).arg(alone.size())));
    }
}

// After a page whose bytes per block are far from the page the tables came from, the next page
// of the kind is coded with its own tables again, and the pages after it with the tables learnt
// from it.
void TestHuffmanTables::driftingPageIsLearntAgain()
{
    const std::string tiff = m_dir->filePath(QStringLiteral("pages.tif")).toStdString();
    std::string error;
    QVERIFY2(fixture::writeTiff(tiff,
                                          {page(Content::BlankGray, 1), page(Content::Gray, 2), page(Content::Gray, 3),
                                           page(Content::Gray, 4)},
                                          &error),
             error.c_str());
    HuffmanTableStore run;
    convert(tiff, 0, run, QStringLiteral("blank"));
    convert(tiff, 1, run, QStringLiteral("drifted"));
    const QByteArray relearnt = convert(tiff, 2, run, QStringLiteral("relearnt"));
    const QByteArray reused = convert(tiff, 3, run, QStringLiteral("reused"));

    HuffmanTableStore fresh;
    QCOMPARE(relearnt, convert(tiff, 2, fresh, QStringLiteral("alone")));
    QVERIFY(huffmanSegments(reused) != huffmanSegments(relearnt));
    QCOMPARE(pixels(reused), pixels(convert(tiff, 3, fresh, QStringLiteral("alone"))));
}

QTEST_GUILESS_MAIN(TestHuffmanTables)
#include "tst_huffmantables.moc"
