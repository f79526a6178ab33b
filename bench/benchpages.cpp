/*
 * Generates the benchmark pages and measures the in-process yardstick they are compared with.
 * fillRow draws one row of text-like pixels into an 8-bit gray buffer, and writePages calls it row
 * by row for each page, packing dark pixels into bits for G4 pages, so a page depends only on its
 * seed. writeNoiseJpeg and convertInProcess both go through startJpeg, so both encode with the
 * same quality, density and standard Huffman tables. convertInProcess walks every directory of
 * every TIFF, expands bilevel rows to gray and stores each JPEG in limit.zip. outputOfFreshChild
 * reruns this executable with "--peak", whose main hands the rest of argv to reportPeakOfChild, as
 * extraction_bench does.
 */
#include "benchpages.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>

#include <jpeglib.h>
#include <minizip/zip.h>
#include <tiffio.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kestrune::bench {

namespace {

// Shared by startJpeg, so the noise picture and the in-process loop use the same quality.
constexpr int JpegQuality = 90;

using TiffHandle = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

// A page that looks like typed text: lines of words on a light background. Each letter is a
// few solid strokes (stems and bars), so a bilevel page compresses as scanned text does (G4 of
// about 40 KB per A4 page); the grayscale kind adds a soft paper gradient and noise, so the codecs
// do realistic work.
void fillRow(std::vector<uint8_t> &gray, uint32_t y, uint32_t seed)
{
    // Geometry in pixels: each text line is 60 rows tall, letters fill rows 18 to 47 of it, are 22
    // pixels wide with a 6-pixel gap, and their strokes are 4 pixels thick.
    constexpr uint32_t LineHeight = 60;
    constexpr uint32_t LetterTop = 18;
    constexpr uint32_t LetterHeight = 30;
    constexpr uint32_t LetterWidth = 22;
    constexpr uint32_t LetterGap = 6;
    constexpr uint32_t Stroke = 4;
    const uint32_t inLine = y % LineHeight;
    // Text only appears more than 300 rows from the top and bottom edges and inside the letter
    // band. For example, y = 318 gives inLine 18, a text row; y = 360 gives inLine 0, paper.
    const bool textRow = y > 300 && y < PageHeight - 300 && inLine >= LetterTop && inLine < LetterTop + LetterHeight;
    // Only used while textRow holds; outside the band the unsigned subtraction wraps, but ink
    // ignores the stroke there.
    const uint32_t inLetter = inLine - LetterTop;
    // Seeded by the page seed and the text line index, so all 30 rows of one line draw the same
    // word lengths, gaps and letter shapes, and the letters line up vertically. The noise is
    // seeded per row instead, so it differs on every row.
    QRandomGenerator words(seed * 7919 + y / LineHeight);
    QRandomGenerator noise(seed * 104729 + y);
    // Paper darkens by one level every 200 rows and adds 0 to 11 of noise. At y = 3400 it lies
    // between 218 and 229, so it always stays above the bilevel threshold of 128.
    const auto paper = [&] { return uint8_t(235 - int(y / 200) + int(noise.bounded(12))); };
    uint32_t x = 0;
    while (x < PageWidth) {
        // Each word has 2 to 9 letters and is followed by 14 to 33 pixels of paper.
        const uint32_t letters = 2 + words.bounded(8);
        const uint32_t gap = 14 + words.bounded(20);
        for (uint32_t letter = 0; letter < letters; ++letter) {
            // Strokes of this letter, one bit each: left stem, right stem, top, middle and bottom bar.
            const uint32_t shape = 1 + words.bounded(31);
            // Covers the letter and its gap. Because it also stops at the page width, a word can
            // be cut at the right edge, and x carries over into the gap loop below.
            for (uint32_t i = 0; i < LetterWidth + LetterGap && x < PageWidth; ++i, ++x) {
                // shape is 1 to 31, so every letter has at least one stroke. For example, shape 5
                // sets bit 1 and bit 4, giving a left stem plus a top bar; the middle bar covers
                // inLetter 13 to 16.
                const bool stroke = i < LetterWidth
                    && (((shape & 1) && i < Stroke) || ((shape & 2) && i >= LetterWidth - Stroke)
                        || ((shape & 4) && inLetter < Stroke)
                        || ((shape & 8) && inLetter >= LetterHeight / 2 - Stroke / 2 && inLetter < LetterHeight / 2 + Stroke / 2)
                        || ((shape & 16) && inLetter >= LetterHeight - Stroke));
                // A 250-pixel margin is kept left and right. Ink is 20 to 59, so it always packs
                // to a set bit.
                const bool ink = textRow && x > 250 && x < PageWidth - 250 && stroke;
                const uint8_t background = paper();
                gray[x] = ink ? uint8_t(20 + noise.bounded(40)) : background;
            }
        }
        // The gap after a word is paper only.
        for (uint32_t i = 0; i < gap && x < PageWidth; ++i, ++x)
            gray[x] = paper();
    }
}

} // namespace

// Page i is drawn with seed firstSeed + i and written as its own directory. Returns false when the
// open, a scanline or a directory write fails; the handle closes the file on every path.
bool writePages(const QString &path, PageKind kind, int pages, uint32_t firstSeed)
{
    TiffHandle tiff(TIFFOpen(path.toLocal8Bit().constData(), "w"), &TIFFClose);
    if (!tiff)
        return false;
    // Both buffers are reused for every row of every page. At a width of 2480, packed holds
    // exactly 310 bytes.
    std::vector<uint8_t> gray(PageWidth);
    std::vector<uint8_t> packed((PageWidth + 7) / 8);
    for (int page = 0; page < pages; ++page) {
        TIFF *t = tiff.get();
        // Tags are set again for each page, because each TIFFWriteDirectory starts a fresh, empty
        // directory.
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, PageWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, PageHeight);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        // Takes two values: the page index from 0 and the page count.
        TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
        if (kind == PageKind::Bilevel) {
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
            // With MINISWHITE a set bit is black, which matches the packing below, where dark
            // pixels set bits.
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
            TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
            // A G4 page is one strip; grayscale pages use 16-row strips below.
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, PageHeight);
        } else {
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
            TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
            // The horizontal predictor stores differences between neighbouring samples before
            // Deflate.
            TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
        }
        for (uint32_t y = 0; y < PageHeight; ++y) {
            fillRow(gray, y, firstSeed + uint32_t(page));
            void *row = gray.data();
            if (kind == PageKind::Bilevel) {
                std::fill(packed.begin(), packed.end(), 0);
                for (uint32_t x = 0; x < PageWidth; ++x) {
                    // Packing is MSB first: x = 9 lands in byte 1 under mask 0x40.
                    if (gray[x] < 128)
                        packed[x / 8] |= uint8_t(0x80 >> (x % 8));
                }
                row = packed.data();
            }
            // Rows are written in order from 0, as libtiff needs for compressed strips.
            if (TIFFWriteScanline(t, row, y, 0) < 0)
                return false;
        }
        // Ends this page; the next iteration's tags then go to a new directory.
        if (!TIFFWriteDirectory(t))
            return false;
    }
    return true;
}

// Each page is a single uncompressed pixel, with no resolution or strip tags, so reading it costs
// little beyond the per-page overhead.
bool writePixelPages(const QString &path, int pages)
{
    TiffHandle tiff(TIFFOpen(path.toLocal8Bit().constData(), "w"), &TIFFClose);
    if (!tiff)
        return false;
    TIFF *t = tiff.get();
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(1));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(1));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
        TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        // Odd pages set the only bit and so are black under MINISWHITE; even pages are white.
        uint8_t pixel = uint8_t(page % 2 ? 0x80 : 0);
        if (TIFFWriteScanline(t, &pixel, 0, 0) < 0 || !TIFFWriteDirectory(t))
            return false;
    }
    return true;
}

namespace {

// in_color_space must be set before jpeg_set_defaults, which derives its settings from it. The
// overrides come after, because jpeg_set_defaults would reset them.
void startJpeg(jpeg_compress_struct &jpeg, uint32_t width, uint32_t height)
{
    jpeg.image_width = width;
    jpeg.image_height = height;
    jpeg.input_components = 1;
    jpeg.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, JpegQuality, TRUE);
    // libjpeg-turbo's standard Huffman tables, the simplest fast loop a user would write. This is
    // the yardstick the run is measured against: it stays as it is whatever the converter does.
    jpeg.optimize_coding = FALSE;
    // Density unit 1 means dots per inch in JFIF, giving 300 dpi.
    jpeg.density_unit = 1;
    jpeg.X_density = 300;
    jpeg.Y_density = 300;
    jpeg_start_compress(&jpeg, TRUE);
}

} // namespace

// Fixed seed 42 gives the same picture for the same size on every call. With the standard error
// manager, a libjpeg error exits the process instead of returning false; only the open and the
// close are checked.
bool writeNoiseJpeg(const QString &path, uint32_t width, uint32_t height)
{
    FILE *file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct jpeg{};
    jpeg_error_mgr errors{};
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    startJpeg(jpeg, width, height);
    QRandomGenerator noise(42);
    std::vector<uint8_t> row(width);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint8_t &value : row)
            value = uint8_t(noise.bounded(256));
        JSAMPROW rows = row.data();
        jpeg_write_scanlines(&jpeg, &rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    return std::fclose(file) == 0;
}

// Pages are numbered across all files by the running count. A file that cannot be opened is
// skipped. A page that cannot be stored ends that file but not the run. Returns the number of JPEG
// entries stored.
int convertInProcess(const QStringList &files, const QString &outputFolder)
{
    int written = 0;
    // APPEND_STATUS_CREATE starts a new archive; if it cannot be created, no page is converted and
    // the result is 0.
    zipFile zip = zipOpen64(QDir(outputFolder).filePath(QStringLiteral("limit.zip")).toLocal8Bit().constData(),
                            APPEND_STATUS_CREATE);
    if (!zip)
        return 0;
    for (const QString &path : files) {
        TiffHandle tiff(TIFFOpen(path.toLocal8Bit().constData(), "r"), &TIFFClose);
        if (!tiff)
            continue;
        do {
            TIFF *t = tiff.get();
            uint32_t width = 0, height = 0;
            // Used as they stand when the tags are absent: bilevel, with a set bit meaning black.
            uint16_t bits = 1, photometric = PHOTOMETRIC_MINISWHITE;
            TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
            TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
            TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
            TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
            // libtiff's scanline size: 310 bytes for a 2480-wide bilevel row, 2480 for an 8-bit
            // row.
            std::vector<uint8_t> raw(size_t(TIFFScanlineSize(t)));
            std::vector<uint8_t> gray(width);

            unsigned char *buffer = nullptr;
            unsigned long bytes = 0;
            jpeg_compress_struct jpeg{};
            jpeg_error_mgr errors{};
            jpeg.err = jpeg_std_error(&errors);
            jpeg_create_compress(&jpeg);
            // libjpeg allocates and grows buffer itself and sets bytes at jpeg_finish_compress;
            // the std::free below releases it.
            jpeg_mem_dest(&jpeg, &buffer, &bytes);
            startJpeg(jpeg, width, height);
            for (uint32_t y = 0; y < height; ++y) {
                TIFFReadScanline(t, raw.data(), y, 0);
                if (bits == 1) {
                    // Gray value for a set bit: black under MINISWHITE, white otherwise. For
                    // example, MINISBLACK turns a set bit into 255.
                    const uint8_t ink = photometric == PHOTOMETRIC_MINISWHITE ? 0 : 255;
                    for (uint32_t x = 0; x < width; ++x)
                        gray[x] = (raw[x / 8] & (0x80 >> (x % 8))) ? ink : uint8_t(255 - ink);
                } else {
                    // An 8-bit single-sample row is already one gray byte per pixel.
                    std::copy_n(raw.begin(), width, gray.begin());
                }
                JSAMPROW row = gray.data();
                jpeg_write_scanlines(&jpeg, &row, 1);
            }
            jpeg_finish_compress(&jpeg);
            jpeg_destroy_compress(&jpeg);
            zip_fileinfo info{};
            const QByteArray name = QStringLiteral("word/media/image%1.jpeg").arg(written + 1).toLatin1();
            // Method 0 and level 0 store the JPEG uncompressed in the archive. The chain stops at
            // the first call that fails.
            const bool stored = zipOpenNewFileInZip64(zip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0)
                    == ZIP_OK
                && zipWriteInFileInZip(zip, buffer, unsigned(bytes)) == ZIP_OK && zipCloseFileInZip(zip) == ZIP_OK;
            std::free(buffer);
            if (!stored)
                break;
            ++written;
        } while (TIFFReadDirectory(tiff.get()));
    }
    zipClose(zip, nullptr);
    return written;
}

// The in-process loop's images live only inside limit.zip, so removing that archive clears them
// too; only regular files are matched.
void removeImages(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("image*.jpg"), QStringLiteral("limit.zip")}, QDir::Files))
        dir.remove(name);
}

// A fresh small process does the fork, so the figure is the program's own and not a copy of
// the benchmark's pages inherited through fork.
int reportPeakOfChild(char *argv[])
{
    // The child replaces itself with PROGRAM, and argv itself becomes PROGRAM's argument list. If
    // execv fails, _exit(127) ends the child without running the parent's exit handlers or
    // flushing its stdio buffers.
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the finished child's resource usage; ru_maxrss is its peak resident size,
    // which Linux reports in kilobytes. A failed fork or wait returns 1 and prints nothing.
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    // Passes on PROGRAM's own exit code, or 1 when it did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Waits with no time limit and returns only standard output, where the peak is the last line;
// standard error is dropped.
QByteArray outputOfFreshChild(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--peak"), program} + arguments);
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

} // namespace kestrune::bench
