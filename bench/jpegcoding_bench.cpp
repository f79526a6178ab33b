// What Huffman tables made for the picture cost: for a bilevel (G4) page, a grayscale page and a
// dense colour page (300-dpi A4), the converter's whole conversion of the page as it ships, and the
// JPEG coding of the same pixels with the standard tables and with optimised ones (time and bytes).
//   jpegcoding_bench [ROUNDS]
// The best of ROUNDS counts for every figure.

#include "benchpages.h"
#include "converter.h"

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
bool writeColourPage(const QString &path)
{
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
    QRandomGenerator noise(42);
    for (uint32_t y = 0; y < PageHeight; ++y) {
        for (uint32_t x = 0; x < PageWidth; ++x) {
            const double wave = std::sin(x / 97.0) * std::cos(y / 131.0);
            const bool disc = (x / 400 + y / 500) % 2 == 0;
            for (int c = 0; c < 3; ++c) {
                const double level = 128 + 90 * wave * (c + 1) / 3 + (disc ? 30 : -30) * (c == 1 ? -1 : 1)
                    + int(noise.bounded(24)) - 12;
                row[std::size_t(x) * 3 + c] = uint8_t(std::clamp(level, 0.0, 255.0));
            }
        }
        if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(t) != 0;
}

struct Pixels
{
    int components = 1;
    std::vector<uint8_t> samples;
};

Pixels readPixels(const QString &path, int components)
{
    Pixels pixels;
    pixels.components = components;
    TiffHandle tiff(TIFFOpen(path.toLocal8Bit().constData(), "r"), &TIFFClose);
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

// Codes the pixels as the converter does (quality 90, JFIF), into memory; returns the bytes.
unsigned long encode(const Pixels &pixels, bool optimise)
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
    info.optimize_coding = optimise ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(PageWidth) * pixels.components;
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&pixels.samples[info.next_scanline * stride]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return size;
}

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
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    struct Kind
    {
        const char *name;
        QString path;
        int components;
    };
    const Kind kinds[] = {
        {"bilevel G4", dir.filePath(QStringLiteral("bilevel.tif")), 1},
        {"grayscale", dir.filePath(QStringLiteral("gray.tif")), 1},
        {"dense colour", dir.filePath(QStringLiteral("colour.tif")), 3},
    };
    if (!writePages(kinds[0].path, PageKind::Bilevel, 1, 1) || !writePages(kinds[1].path, PageKind::Gray, 1, 2)
        || !writeColourPage(kinds[2].path)) {
        std::fprintf(stderr, "cannot write the pages\n");
        return 1;
    }
    std::printf("%-13s %11s %10s %10s %8s %11s %11s %7s\n", "page", "convert ms", "std ms", "opt ms", "extra",
                "std bytes", "opt bytes", "saved");
    for (const Kind &kind : kinds) {
        const double convert = bestSeconds(rounds, [&] { kestrune::nconvert::convertPage(kind.path.toStdString()); });
        const Pixels pixels = readPixels(kind.path, kind.components);
        if (pixels.samples.empty()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(kind.path));
            return 1;
        }
        unsigned long standardBytes = 0;
        unsigned long optimisedBytes = 0;
        const double standard = bestSeconds(rounds, [&] { standardBytes = encode(pixels, false); });
        const double optimised = bestSeconds(rounds, [&] { optimisedBytes = encode(pixels, true); });
        std::printf("%-13s %11.1f %10.1f %10.1f %7.1f%% %11lu %11lu %6.1f%%\n", kind.name, convert * 1e3, standard * 1e3,
                    optimised * 1e3, 100 * (optimised - standard) / convert, standardBytes, optimisedBytes,
                    100.0 * (1.0 - double(optimisedBytes) / double(standardBytes)));
    }
    std::printf("extra: the optimised coding's added time as a share of the page's whole conversion\n");
    return 0;
}
