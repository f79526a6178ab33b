// makesamples: writes the sample TIFF files that ship in the Samples folder beside Kestrune.
//
//   makesamples FOLDER
//
// Three small files, so a new user can try every kind of input at once: a bilevel single page
// (CCITT Group 4, as scanners and fax software write), a three-page bilevel document and an RGB
// colour picture.

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Closes the handle when the TiffFile goes out of scope; for a file being written, TIFFClose also
// writes what is pending, which is how the colour file's page gets finished.
struct TiffCloser
{
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// A page of one byte per pixel (0 = white, 1 = black) that simple shapes are drawn on.
class BilevelPage
{
public:
    // Pixels are stored row by row at index y * width + x, and every one starts white.
    BilevelPage(uint32_t width, uint32_t height) : m_width(width), m_height(height), m_pixels(width * height, 0) {}

    // Clips to the page, so a shape may run past the right or bottom edge and only its part on the
    // page is drawn.
    void fillRect(uint32_t left, uint32_t top, uint32_t width, uint32_t height)
    {
        for (uint32_t y = top; y < top + height && y < m_height; ++y)
            for (uint32_t x = left; x < left + width && x < m_width; ++x)
                m_pixels[y * m_width + x] = 1;
    }

    // Four bars along the inside of the rectangle: frame(100, 100, 1500, 2000, 6) blackens columns
    // 100..105 and 1594..1599 and rows 100..105 and 2094..2099.
    void frame(uint32_t left, uint32_t top, uint32_t width, uint32_t height, uint32_t thickness)
    {
        fillRect(left, top, width, thickness);
        fillRect(left, top + height - thickness, width, thickness);
        fillRect(left, top, thickness, height);
        fillRect(left + width - thickness, top, thickness, height);
    }

    // Grey-looking lines of "text": short black runs with gaps, as on a typed page.
    void textLines(uint32_t left, uint32_t top, uint32_t width, uint32_t lines)
    {
        // Lines lie 40 rows apart and are 14 rows tall; because each line's word counter starts at
        // its line number, each line's runs begin one step further along the pattern than the line
        // above.
        for (uint32_t line = 0; line < lines; ++line) {
            const uint32_t y = top + line * 40;
            uint32_t x = left;
            uint32_t word = line;
            while (x < left + width) {
                const uint32_t length = 30 + (word * 37) % 90;
                fillRect(x, y, std::min(length, left + width - x), 14);
                x += length + 18;
                ++word;
            }
        }
    }

    // A big digit drawn from seven segments, so each page of the multi-page file is told apart.
    void digit(int value, uint32_t left, uint32_t top, uint32_t size)
    {
        static const unsigned char segments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
        const unsigned char on = segments[value % 10];
        // Bars are a sixth of the width and the figure is twice as tall as it is wide: size 120
        // gives 20-pixel bars on a 120 by 240 figure, and each set bit of the pattern adds one
        // bar.
        const uint32_t t = size / 6;
        const uint32_t w = size;
        const uint32_t h = size * 2;
        if (on & 0x01) fillRect(left, top, w, t);
        if (on & 0x02) fillRect(left + w - t, top, t, h / 2);
        if (on & 0x04) fillRect(left + w - t, top + h / 2, t, h / 2);
        if (on & 0x08) fillRect(left, top + h - t, w, t);
        if (on & 0x10) fillRect(left, top + h / 2, t, h / 2);
        if (on & 0x20) fillRect(left, top, t, h / 2);
        if (on & 0x40) fillRect(left, top + h / 2 - t / 2, w, t);
    }

    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }

    // One row packed eight pixels to a byte, most significant bit first, 1 = black.
    std::vector<unsigned char> packedRow(uint32_t y) const
    {
        // Rows round up to whole bytes: the 1700-pixel page takes 213 bytes per row, and the last
        // four bits stay 0, which is white.
        std::vector<unsigned char> row((m_width + 7) / 8, 0);
        for (uint32_t x = 0; x < m_width; ++x)
            if (m_pixels[y * m_width + x])
                row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        return row;
    }

private:
    uint32_t m_width;
    uint32_t m_height;
    std::vector<unsigned char> m_pixels;
};

// Every failure exits with status 1; status 2 is kept for the usage error in main.
[[noreturn]] void fail(const std::string &message)
{
    std::fprintf(stderr, "makesamples: error: %s\n", message.c_str());
    std::exit(1);
}

TiffFile create(const std::filesystem::path &path)
{
    TiffFile tiff(TIFFOpen(path.string().c_str(), "w"));
    if (!tiff)
        fail("cannot create " + path.string());
    return tiff;
}

// Both axes get the same resolution, in dots per inch.
void setResolution(TIFF *tiff, float dpi)
{
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, dpi);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, dpi);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
}

void writeBilevelPage(TIFF *tiff, const BilevelPage &page, int pageNumber, int pageCount,
                      const std::string &path)
{
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.width());
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.height());
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // With min-is-white, a 1 bit from packedRow is black, matching BilevelPage's 1 = black.
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Each page is stored as a single strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.height());
    setResolution(tiff, 200.0f);
    // Page tags are written only when there are several pages; the tag counts pages from 0, while
    // writeMultiPage draws the digit from 1.
    if (pageCount > 1) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pageNumber), static_cast<uint16_t>(pageCount));
    }
    // Compressed data is written one row after another, top down, as libtiff requires; the sample
    // argument is 0 because the data is contiguous.
    for (uint32_t y = 0; y < page.height(); ++y) {
        std::vector<unsigned char> row = page.packedRow(y);
        if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0)
            fail("cannot write " + path);
    }
    // Closes this page's directory and starts a new one, so the next call's fields describe the
    // next page.
    if (!TIFFWriteDirectory(tiff))
        fail("cannot write " + path);
}

// A letter-size page at 200 dpi with a border, a heading block and lines of "text".
BilevelPage letterPage(int number)
{
    // 1700 by 2200 pixels is 8.5 by 11 inches at the 200 dpi set in writeBilevelPage.
    BilevelPage page(1700, 2200);
    page.frame(100, 100, 1500, 2000, 6);
    page.digit(number, 200, 200, 120);
    page.fillRect(420, 260, 900, 40);
    // The last of the 36 lines starts at row 560 + 35 * 40 = 1960 and ends at 1973, inside the
    // frame's bottom bar at 2094.
    page.textLines(200, 560, 1300, 36);
    return page;
}

void writeSinglePage(const std::filesystem::path &path)
{
    TiffFile tiff = create(path);
    writeBilevelPage(tiff.get(), letterPage(1), 0, 1, path.string());
}

void writeMultiPage(const std::filesystem::path &path, int pages)
{
    TiffFile tiff = create(path);
    for (int i = 0; i < pages; ++i)
        writeBilevelPage(tiff.get(), letterPage(i + 1), i, pages, path.string());
}

// A colour test card: hue bands across, brightness falling downwards.
void writeColour(const std::filesystem::path &path)
{
    constexpr uint32_t width = 640;
    constexpr uint32_t height = 480;
    TiffFile tiff = create(path);
    TIFF *t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // TIFFDefaultStripSize works from the width, bit depth and samples set above, so this line
    // must stay after them.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    setResolution(t, 96.0f);
    std::vector<unsigned char> row(width * 3);
    for (uint32_t y = 0; y < height; ++y) {
        // Brightness falls from 1.0 on row 0 to about 0.2 on row 479, since 1 - 0.8 * 479 / 480 is
        // 0.2017.
        const double light = 1.0 - 0.8 * y / height;
        for (uint32_t x = 0; x < width; ++x) {
            // Six hue sectors: red, yellow, green, cyan, blue, magenta.
            const double h = 6.0 * x / width;
            // Because x stays below the width, h stays below 6, so sector runs 0..5 and default
            // covers sector 5; x = 160 gives h = 1.5, sector 1, f = 0.5, so red 0.5 and green 1.
            const int sector = static_cast<int>(h);
            const double f = h - sector;
            double r = 0, g = 0, b = 0;
            switch (sector) {
            case 0: r = 1; g = f; break;
            case 1: r = 1 - f; g = 1; break;
            case 2: g = 1; b = f; break;
            case 3: g = 1 - f; b = 1; break;
            case 4: r = f; b = 1; break;
            default: r = 1; b = 1 - f; break;
            }
            // Three interleaved bytes per pixel; the cast truncates, so a full channel at light
            // 1.0 gives 255.
            row[x * 3] = static_cast<unsigned char>(255 * r * light);
            row[x * 3 + 1] = static_cast<unsigned char>(255 * g * light);
            row[x * 3 + 2] = static_cast<unsigned char>(255 * b * light);
        }
        if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
            fail("cannot write " + path.string());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makesamples FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code error;
    // An existing folder is not an error; only a folder that cannot be made stops the program.
    std::filesystem::create_directories(folder, error);
    if (error)
        fail("cannot create " + folder.string() + ": " + error.message());
    // Files are written in this order, and a failure exits at once, leaving the files already
    // written.
    writeSinglePage(folder / "Sample - one page.tif");
    writeMultiPage(folder / "Sample - three pages.tif", 3);
    writeColour(folder / "Sample - colour.tif");
    return 0;
}
