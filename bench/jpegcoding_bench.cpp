// What Huffman tables made for the picture cost, and what tables made for another page of its kind
// give: for a bilevel (G4) page, a grayscale page and a dense colour page (300-dpi A4), the
// converter's whole conversion of the page as it ships (after another page of its kind), and the
// JPEG coding of the same pixels with the standard tables, with optimised ones, and with the
// tables the converter learnt from another page of the kind (time and bytes).
//   jpegcoding_bench [ROUNDS]
// The best of ROUNDS counts for every figure.

#include "benchpages.h"
#include "converter.h"
#include "huffmantables.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <jpeglib.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace kestrune::bench;

namespace {

using TiffHandle = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

// A photograph-like colour page: soft gradients, large shapes and sensor noise in every channel,
// Deflate-compressed; dense enough that the entropy coder has work on every block.
bool writeColourPage(const QString &path, quint32 seed)
{
    // Writes a single-directory 8-bit RGB page, Deflate-compressed in 64-row strips.
    TiffHandle tiff(TIFFOpen(path.toLocal8Bit().constData(), "w"), &TIFFClose);
    if (!tiff)
        return false;
    TIFF *t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, PageWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, PageHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    std::vector<uint8_t> row(std::size_t(PageWidth) * 3);
    QRandomGenerator noise(seed);
    // Offsets the pattern by (seed % 7) × 50 pixels: seed 42 gives 0 and seed 43 gives 50, so the
    // teacher page differs from the measured one.
    const uint32_t shift = seed % 7 * 50;
    for (uint32_t y = 0; y < PageHeight; ++y) {
        for (uint32_t x = 0; x < PageWidth; ++x) {
            const double wave = std::sin((x + shift) / 97.0) * std::cos((y + shift) / 131.0);
            // A checkerboard of 400 × 500 tiles, shifted with the wave.
            const bool disc = ((x + shift) / 400 + y / 500) % 2 == 0;
            for (int c = 0; c < 3; ++c) {
                // Channel c scales the wave by (c + 1)/3, giving amplitudes of 30, 60 and 90;
                // green takes the opposite tile offset; noise adds −12 to 11. For example, wave 1
                // on a tile in red gives 128 + 30 + 30, so 176 to 199.
                const double level = 128 + 90 * wave * (c + 1) / 3 + (disc ? 30 : -30) * (c == 1 ? -1 : 1)
                    + int(noise.bounded(24)) - 12;
                // Clamped before narrowing, so values never wrap past 0 or 255.
                row[std::size_t(x) * 3 + c] = uint8_t(std::clamp(level, 0.0, 255.0));
            }
        }
        if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
            return false;
    }
    // TIFFWriteDirectory returns nonzero on success.
    return TIFFWriteDirectory(t) != 0;
}

// Interleaved samples of one page, components per pixel, rows of PageWidth pixels.
struct Pixels
{
    int components = 1;
    std::vector<uint8_t> samples;
};

// TIFFReadRGBAImageOriented decodes any compression and depth to top-left RGBA; for bilevel and
// gray pages R equals G and B, so R alone is the gray sample. On failure the samples stay empty,
// which main checks.
Pixels readPixels(const QString &path, int components)
{
    Pixels pixels;
    pixels.components = components;
    TiffHandle tiff(TIFFOpen(path.toLocal8Bit().constData(), "r"), &TIFFClose);
    // The decode buffer is fixed at PageWidth × PageHeight: 8,699,840 pixels, about 34.8 MB.
    std::vector<uint32_t> rgba(std::size_t(PageWidth) * PageHeight);
    if (!tiff || !TIFFReadRGBAImageOriented(tiff.get(), PageWidth, PageHeight, rgba.data(), ORIENTATION_TOPLEFT, 0))
        return pixels;
    pixels.samples.reserve(rgba.size() * components);
    for (const uint32_t value : rgba) {
        pixels.samples.push_back(uint8_t(TIFFGetR(value)));
        if (components == 3) {
            pixels.samples.push_back(uint8_t(TIFFGetG(value)));
            pixels.samples.push_back(uint8_t(TIFFGetB(value)));
        }
    }
    return pixels;
}

enum class Coding { Standard, Optimised, Learnt };

// Codes the pixels as the converter does (quality 90, JFIF), into memory; returns the bytes.
// Optimised coding teaches `store` the page's tables; learnt coding uses those of `kind`.
unsigned long encode(const Pixels &pixels, Coding coding, kestrune::nconvert::HuffmanTableStore &store,
                     kestrune::nconvert::CodingKind kind)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = PageWidth;
    info.image_height = PageHeight;
    info.input_components = pixels.components;
    info.in_color_space = pixels.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.optimize_coding = coding == Coding::Optimised ? TRUE : FALSE;
    // Gray has 310 × 439 = 136,090 blocks. For colour, the libjpeg defaults subsample chroma 2 ×
    // 2, so each 16 × 16 MCU holds 4 luma and 2 chroma blocks: 155 × 220 × 6 = 204,600.
    const std::uint64_t blocks = pixels.components == 1
        ? std::uint64_t((PageWidth + 7) / 8) * ((PageHeight + 7) / 8)
        : std::uint64_t((PageWidth + 15) / 16) * ((PageHeight + 15) / 16) * 6;
    // Tables must be installed before jpeg_start_compress, which writes them into the header; the
    // store must already hold tables for kind, since the result is dereferenced.
    if (coding == Coding::Learnt)
        kestrune::nconvert::useTables(&info, *store.tablesFor(kind, blocks));
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(PageWidth) * pixels.components;
    while (info.next_scanline < info.image_height) {
        // libjpeg only reads the rows; the cast is needed because JSAMPROW is not const.
        JSAMPROW row = const_cast<JSAMPROW>(&pixels.samples[info.next_scanline * stride]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Learning happens after finish, when the optimised tables and the final size are known, and
    // before destroy frees info.
    if (coding == Coding::Optimised)
        store.learn(kind, &info, blocks, size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return size;
}

// Keeps the minimum over all rounds; the first run counts as well, with no warm-up run.
double bestSeconds(int rounds, const std::function<void()> &work)
{
    double best = 1e30;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

} // namespace

int main(int argc, char *argv[])
{
    // At least one round; text that is not a number gives 0 and becomes 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    using kestrune::nconvert::CodingKind;
    using kestrune::nconvert::HuffmanTableStore;
    // Each kind has two pages: the tables are learnt from the first and used for the second.
    struct Kind
    {
        const char *name;
        QString teacher;
        QString path;
        int components;
        CodingKind coding;
    };
    const Kind kinds[] = {
        {"bilevel G4", dir.filePath(QStringLiteral("bilevel-a.tif")), dir.filePath(QStringLiteral("bilevel-b.tif")), 1,
         CodingKind::ExpandedBilevel},
        {"grayscale", dir.filePath(QStringLiteral("gray-a.tif")), dir.filePath(QStringLiteral("gray-b.tif")), 1,
         CodingKind::Gray},
        {"dense colour", dir.filePath(QStringLiteral("colour-a.tif")), dir.filePath(QStringLiteral("colour-b.tif")), 3,
         CodingKind::Colour},
    };
    // Teacher seeds differ from the measured pages' seeds (11 against 1, 12 against 2, 43 against
    // 42).
    if (!writePages(kinds[0].teacher, PageKind::Bilevel, 1, 11) || !writePages(kinds[0].path, PageKind::Bilevel, 1, 1)
        || !writePages(kinds[1].teacher, PageKind::Gray, 1, 12) || !writePages(kinds[1].path, PageKind::Gray, 1, 2)
        || !writeColourPage(kinds[2].teacher, 43) || !writeColourPage(kinds[2].path, 42)) {
        std::fprintf(stderr, "cannot write the pages\n");
        return 1;
    }
    std::printf("%-13s %10s %8s %8s %8s %6s %10s %10s %10s %8s %8s\n", "page", "convert ms", "std ms", "opt ms",
                "learnt ms", "extra", "std bytes", "opt bytes", "lrn bytes", "lrn/std", "lrn/opt");
    for (const Kind &kind : kinds) {
        // A fresh store for each kind. Converting the teacher first fills it, so the timed
        // conversions run after another page of the kind.
        HuffmanTableStore converterTables;
        kestrune::nconvert::ConvertOptions options;
        options.huffmanTables = &converterTables;
        kestrune::nconvert::convertPage(kind.teacher.toStdString(), options);
        const double convert = bestSeconds(rounds, [&] { kestrune::nconvert::convertPage(kind.path.toStdString(), options); });
        const Pixels teacher = readPixels(kind.teacher, kind.components);
        const Pixels pixels = readPixels(kind.path, kind.components);
        if (pixels.samples.empty() || teacher.samples.empty()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(kind.path));
            return 1;
        }
        // learnt is taught only by the teacher; the Standard and Optimised runs get scratch, so
        // the learning in the optimised rounds never reaches learnt.
        HuffmanTableStore learnt;
        HuffmanTableStore scratch;
        encode(teacher, Coding::Optimised, learnt, kind.coding);
        unsigned long standardBytes = 0;
        unsigned long optimisedBytes = 0;
        unsigned long learntBytes = 0;
        const double standard = bestSeconds(rounds, [&] { standardBytes = encode(pixels, Coding::Standard, scratch, kind.coding); });
        const double optimised = bestSeconds(rounds, [&] { optimisedBytes = encode(pixels, Coding::Optimised, scratch, kind.coding); });
        const double withLearnt = bestSeconds(rounds, [&] { learntBytes = encode(pixels, Coding::Learnt, learnt, kind.coding); });
        // extra = (learnt − standard) / convert. For example, 103 ms against 100 ms with a 400 ms
        // conversion gives 0.75%. A lrn/std value below 1 means the learnt tables give a smaller
        // file.
        std::printf("%-13s %10.1f %8.1f %8.1f %9.1f %5.1f%% %10lu %10lu %10lu %8.4f %8.4f\n", kind.name, convert * 1e3,
                    standard * 1e3, optimised * 1e3, withLearnt * 1e3, 100 * (withLearnt - standard) / convert,
                    standardBytes, optimisedBytes, learntBytes, double(learntBytes) / double(standardBytes),
                    double(learntBytes) / double(optimisedBytes));
    }
    std::printf("convert: the converter's whole conversion of the page after another page of its kind\n"
                "extra: the learnt tables' added time against the standard ones, as a share of that conversion\n");
    return 0;
}
