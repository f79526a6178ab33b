// Runs the real nconvert program on generated pages at its limits: hostile headers that claim
// gigabytes, floating-point samples, turned and mirrored pages kept at one bit per pixel, and the
// lossless 1-bit PNG output. Also replays a folder of such files through the fuzz harness.

#include "fixtures/jpegreader.h"
#include "fixtures/tiffwriter.h"
#include "fixtures/toolrun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

namespace {

using toolrun::filesIn;
using toolrun::Run;

// The converter must refuse a hostile page by its own check, not by running out of memory: it runs
// with an address space a little above the peak it may reach. AddressSanitizer reserves terabytes of
// address space for itself, so the sanitizer build runs without the limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kAddressSpaceLimit = 0;
#else
// 1536 << 20 bytes is 1.5 GiB, while each hostile header below asks for at least 3 GiB, so the
// limit alone would end those runs if the converter tried the allocation.
constexpr qint64 kAddressSpaceLimit = qint64(1536) << 20;
#endif

// Every run in this file, the replay harness's included, goes through here, so each child process
// gets the same address-space limit.
Run runProgram(const QString &program, const QStringList &arguments)
{
    return toolrun::runProgram(program, arguments, {}, kAddressSpaceLimit);
}

// NCONVERT_PATH is a compiled-in path to the converter under test.
Run runConverter(const QStringList &arguments)
{
    return runProgram(QStringLiteral(NCONVERT_PATH), arguments);
}

// Writes a little-endian classic TIFF with one directory byte by byte, so that a test can state any
// header, however inconsistent; libtiff's writer refuses many of them.
class TiffBuilder
{
public:
    // Stores a SHORT (type 3) entry; since m_entries is keyed by tag, a later call for the same
    // tag replaces the earlier entry rather than adding a second one.
    void shorts(std::uint16_t tag, std::vector<std::uint32_t> values) { m_entries[tag] = {3, std::move(values)}; }
    // As shorts(), but with LONG (type 4) values written four bytes each.
    void longs(std::uint16_t tag, std::vector<std::uint32_t> values) { m_entries[tag] = {4, std::move(values)}; }
    // One RATIONAL (type 5) or SRATIONAL (type 10) value.
    void rational(std::uint16_t tag, std::uint16_t type, std::uint32_t numerator, std::uint32_t denominator)
    {
        // Kept as two words, numerator then denominator; bytes() halves the word count, so the
        // entry's count comes out as 1.
        m_entries[tag] = {type, {numerator, denominator}};
    }
    // An entry written as given, beside any other of its tag: any field type, any count, the
    // value field as it stands.
    void raw(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t valueField)
    {
        // Unlike the map entries, duplicates are kept. Calls must come in ascending tag order,
        // because bytes() walks m_raw with a single cursor merged into the map's order.
        m_raw.push_back({tag, type, count, valueField});
    }
    // Appends image data and returns its offset in the file.
    std::uint32_t data(std::size_t bytes, std::uint8_t value)
    {
        // Data starts right after the 8-byte header, so the first block sits at offset 8 and each
        // later block follows the last: data(16, x) twice returns 8, then 24.
        const auto offset = static_cast<std::uint32_t>(8 + m_data.size());
        m_data.insert(m_data.end(), bytes, value);
        return offset;
    }

    QByteArray bytes() const
    {
        // "II" marks little-endian byte order and 42 ('*' then a zero byte) is the TIFF magic
        // number.
        QByteArray out("II*\0", 4);
        // The directory goes after all image data, rounded up to an even offset because TIFF wants
        // it on a word boundary: 8 + 257 = 265 becomes 266.
        std::uint32_t ifd = static_cast<std::uint32_t>(8 + m_data.size());
        ifd += ifd % 2;
        put32(out, ifd);
        out.append(reinterpret_cast<const char *>(m_data.data()), qsizetype(m_data.size()));
        // Adds the zero padding byte when the offset was rounded up; otherwise the size is
        // unchanged.
        out.resize(ifd, '\0');
        // Out-of-line values follow the directory: its 2-byte entry count, 12 bytes per entry and
        // the 4-byte next-directory offset. With the directory at 24 and 8 entries they start at
        // 24 + 2 + 96 + 4 = 126.
        const std::uint32_t valuesStart = ifd + 2 + 12 * std::uint32_t(m_entries.size() + m_raw.size()) + 4;
        QByteArray values;
        put16(out, static_cast<std::uint16_t>(m_entries.size() + m_raw.size()));
        // Raw entries are interleaved with the map's so the whole directory stays in ascending tag
        // order; a raw entry whose tag equals a map entry's tag is written just before it.
        auto raw = m_raw.cbegin();
        const auto putRawUpTo = [&](std::uint32_t tag) {
            for (; raw != m_raw.cend() && raw->tag <= tag; ++raw) {
                put16(out, raw->tag);
                put16(out, raw->type);
                put32(out, raw->count);
                put32(out, raw->valueField);
            }
        };
        // std::map iterates in ascending tag order, which TIFF requires of a directory's entries.
        for (const auto &[tag, entry] : m_entries) {
            putRawUpTo(tag);
            QByteArray payload;
            for (std::uint32_t v : entry.values)
                entry.type == 3 ? put16(payload, static_cast<std::uint16_t>(v)) : put32(payload, v);
            const bool rational = entry.type == 5 || entry.type == 10;
            put16(out, tag);
            put16(out, entry.type);
            // The count is in values, not words: a rational's two words count as one value.
            put32(out, static_cast<std::uint32_t>(entry.values.size() / (rational ? 2 : 1)));
            // A payload of up to four bytes lives in the value field itself, zero-padded on the
            // right: one SHORT becomes two bytes plus two zeros, and two SHORTs such as YCbCr
            // subsampling fill it exactly. A rational's eight bytes always go out of line.
            if (payload.size() <= 4) {
                out.append(payload.leftJustified(4, '\0'));
            } else {
                // Larger payloads are appended to the values area in entry order, and the field
                // holds their offset within the file.
                put32(out, valuesStart + static_cast<std::uint32_t>(values.size()));
                values.append(payload);
            }
        }
        // Flushes raw entries whose tags come after the last map entry, such as the private tag
        // 65000 used below.
        putRawUpTo(0xffff);
        // A zero next-directory offset ends the chain, so the file holds exactly one directory.
        put32(out, 0);
        return out + values;
    }

private:
    // A directory entry of the map: its field type and its values as 32-bit words, two words per
    // rational.
    struct Entry
    {
        std::uint16_t type;
        std::vector<std::uint32_t> values;
    };
    // Little-endian: low byte first, as the "II" header promises.
    static void put16(QByteArray &out, std::uint16_t v)
    {
        out.append(char(v & 0xff));
        out.append(char(v >> 8));
    }
    static void put32(QByteArray &out, std::uint32_t v)
    {
        put16(out, v & 0xffff);
        put16(out, v >> 16);
    }

    struct RawEntry
    {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::uint32_t valueField;
    };

    // One entry per tag; shorts(), longs() and rational() all overwrite by tag.
    std::map<std::uint16_t, Entry> m_entries;
    std::vector<RawEntry> m_raw; // in tag order
    // Image data bytes, placed between the header and the directory.
    std::vector<std::uint8_t> m_data;
};

// Headers of a few hundred bytes that ask for gigabytes before the first pixel is read.
using HostileMaker = std::function<TiffBuilder()>;

// Writes only the basic tags; the caller must add strips or tiles. SamplesPerPixel is the number
// of BitsPerSample values, so {8, 8, 8} gives three samples.
TiffBuilder uncompressed(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> bits, int photometric)
{
    TiffBuilder tiff;
    tiff.longs(TIFFTAG_IMAGEWIDTH, {width});
    tiff.longs(TIFFTAG_IMAGELENGTH, {height});
    tiff.shorts(TIFFTAG_SAMPLESPERPIXEL, {std::uint32_t(bits.size())});
    tiff.shorts(TIFFTAG_BITSPERSAMPLE, std::move(bits));
    tiff.shorts(TIFFTAG_COMPRESSION, {COMPRESSION_NONE});
    tiff.shorts(TIFFTAG_PHOTOMETRIC, {std::uint32_t(photometric)});
    return tiff;
}

// Every one of `count` tiles points at the same 16 bytes of 0x55, far less than its stated size:
// one 65536 x 65536 tile of 8-bit gray claims 4 GiB.
void tiles(TiffBuilder &tiff, std::uint32_t tileWidth, std::uint32_t tileLength, std::uint32_t count)
{
    tiff.longs(TIFFTAG_TILEWIDTH, {tileWidth});
    tiff.longs(TIFFTAG_TILELENGTH, {tileLength});
    const std::uint32_t offset = tiff.data(16, 0x55);
    tiff.longs(TIFFTAG_TILEOFFSETS, std::vector<std::uint32_t>(count, offset));
    tiff.longs(TIFFTAG_TILEBYTECOUNTS, std::vector<std::uint32_t>(count, 16));
}

// No RowsPerStrip is written, so by TIFF's default each strip holds the whole image height; with
// separate planes that is one strip per plane. Each strip has only 16 bytes behind it.
void strips(TiffBuilder &tiff, std::uint32_t count)
{
    const std::uint32_t offset = tiff.data(16, 0x55);
    tiff.longs(TIFFTAG_STRIPOFFSETS, std::vector<std::uint32_t>(count, offset));
    tiff.longs(TIFFTAG_STRIPBYTECOUNTS, std::vector<std::uint32_t>(count, 16));
}

// Built once on first use and shared by hostile() and replayHarness(). The replay expects its
// count, six, plus four other seeds.
const std::vector<std::pair<const char *, HostileMaker>> &hostileFiles()
{
    static const std::vector<std::pair<const char *, HostileMaker>> files = {
        {"16x16 image in one 65536x65536 tile", [] {
             TiffBuilder tiff = uncompressed(16, 16, {8}, PHOTOMETRIC_MINISBLACK);
             tiles(tiff, 65536, 65536, 1);
             return tiff;
         }},
        {"512x384 image in tiles 2^28 wide", [] {
             TiffBuilder tiff = uncompressed(512, 384, {8}, PHOTOMETRIC_MINISBLACK);
             // Each tile is 2^28 x 16 bytes, 4 GiB; the 512-wide image needs one tile across and
             // 384 / 16 = 24 down, hence 24 tiles.
             tiles(tiff, 1u << 28, 16, 24);
             return tiff;
         }},
        {"eight 16-bit planes of 32768x32768 without data", [] {
             // Each 16-bit 32768 x 32768 plane is 2 GiB, 16 GiB for all eight.
             TiffBuilder tiff = uncompressed(32768, 32768, std::vector<std::uint32_t>(8, 16), PHOTOMETRIC_MINISBLACK);
             tiff.shorts(TIFFTAG_PLANARCONFIG, {PLANARCONFIG_SEPARATE});
             // Seven extra samples beside the one gray colour sample make up the eight samples per
             // pixel.
             tiff.shorts(TIFFTAG_EXTRASAMPLES, std::vector<std::uint32_t>(7, EXTRASAMPLE_UNSPECIFIED));
             strips(tiff, 8);
             return tiff;
         }},
        {"RGB 32768x32768 turned by orientation 6 without data", [] {
             // 32768 x 32768 x 3 bytes is 3 GiB, and a turned page has to be held whole before it
             // can be written upright.
             TiffBuilder tiff = uncompressed(32768, 32768, {8, 8, 8}, PHOTOMETRIC_RGB);
             tiff.shorts(TIFFTAG_ORIENTATION, {ORIENTATION_RIGHTTOP});
             strips(tiff, 1);
             return tiff;
         }},
        // The same tricks on pages that go through libtiff's RGBA reader (YCbCr without JPEG).
        {"YCbCr 64x64 image in one 65536x65536 tile", [] {
             TiffBuilder tiff = uncompressed(64, 64, {8, 8, 8}, PHOTOMETRIC_YCBCR);
             // Subsampling 1 x 1 means none, and the two SHORTs fit in the entry's value field.
             tiff.shorts(TIFFTAG_YCBCRSUBSAMPLING, {1, 1});
             tiles(tiff, 65536, 65536, 1);
             return tiff;
         }},
        {"float RGB 16384x16384 turned by orientation 8 without data", [] {
             // Three 32-bit floats per pixel over 16384 x 16384 is 3 GiB.
             TiffBuilder tiff = uncompressed(16384, 16384, {32, 32, 32}, PHOTOMETRIC_RGB);
             tiff.shorts(TIFFTAG_SAMPLEFORMAT, {SAMPLEFORMAT_IEEEFP, SAMPLEFORMAT_IEEEFP, SAMPLEFORMAT_IEEEFP});
             tiff.shorts(TIFFTAG_ORIENTATION, {ORIENTATION_LEFTBOT});
             strips(tiff, 1);
             return tiff;
         }},
    };
    return files;
}

// Fails if the file cannot be opened, takes fewer bytes than given, or cannot be flushed.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// A page written with libtiff: `pixel(x, y)` gives the sample values of stored pixel (x, y).
struct GeneratedPage
{
    // Stored size: for orientations 5 to 8 the callers swap width and height relative to the
    // upright picture.
    int width = 0;
    int height = 0;
    int bits = 8;
    int samples = 1;
    int photometric = PHOTOMETRIC_MINISBLACK;
    int sampleFormat = SAMPLEFORMAT_UINT;
    int compression = COMPRESSION_LZW;
    int orientation = ORIENTATION_TOPLEFT;
    int rowsPerStrip = 8;
    float resolutionX = 0; // 0: no resolution tags
    float resolutionY = 0;
    int resolutionUnit = RESUNIT_INCH;
    // Callers push their entry list once per channel, so a two-entry list gives a colour map whose
    // red, green and blue runs are equal, that is two grays.
    std::vector<std::uint16_t> palette; // two entries per colour: red, green, blue runs
    double minSample = 0;               // written when minSample < maxSample
    double maxSample = 0;
    // Called with stored coordinates for each sample; must be set before writeTiff().
    std::function<double(int x, int y, int sample)> pixel;
};

// Copies the page's settings into the fixture's page, then samples pixel() row by row, pixels left
// to right and samples interleaved, so sample s of (x, y) lands at (y * width + x) * samples + s.
bool writeTiff(const QString &path, const GeneratedPage &page)
{
    fixture::StoredPage stored;
    stored.width = std::uint32_t(page.width);
    stored.height = std::uint32_t(page.height);
    stored.bitsPerSample = page.bits;
    stored.samplesPerPixel = page.samples;
    stored.sampleFormat = std::uint16_t(page.sampleFormat);
    stored.photometric = std::uint16_t(page.photometric);
    stored.compression = std::uint16_t(page.compression);
    stored.orientation = std::uint16_t(page.orientation);
    stored.rowsPerStrip = std::uint32_t(page.rowsPerStrip);
    stored.resolutionX = page.resolutionX;
    stored.resolutionY = page.resolutionY;
    stored.resolutionUnit = std::uint16_t(page.resolutionUnit);
    stored.colourMap = page.palette;
    stored.minSample = page.minSample;
    stored.maxSample = page.maxSample;
    // Float pages keep each double as it is, NaN and infinities included; integer pages truncate
    // to int, and 1-bit pages keep only the low bit.
    const bool floating = page.sampleFormat == SAMPLEFORMAT_IEEEFP;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x) {
            for (int s = 0; s < page.samples; ++s) {
                const double value = page.pixel(x, y, s);
                if (floating)
                    stored.floatSamples.push_back(value);
                else
                    stored.samples.push_back(std::uint16_t(page.bits == 1 ? int(value) & 1 : int(value)));
            }
        }
    }
    std::string error;
    if (!fixture::writeTiff(QFile::encodeName(path).toStdString(), {stored}, &error))
        qWarning("%s", error.c_str());
    // Success is judged by the error text staying empty, not by the call's return value.
    return error.empty();
}

// Where upright pixel (x, y) of a width x height picture is stored under each Orientation value.
QPoint storedPosition(int orientation, int x, int y, int width, int height)
{
    // Orientation 1, and any value outside 2 to 8, stores the pixel where it stands. For 5 to 8
    // the stored page is height wide and width tall: under 6 with width 133, upright (0, 0) is
    // stored at column 0, row 132, so stored row 0 is the upright right-hand column.
    switch (orientation) {
    case 2: return {width - 1 - x, y};
    case 3: return {width - 1 - x, height - 1 - y};
    case 4: return {x, height - 1 - y};
    case 5: return {y, x};
    case 6: return {y, width - 1 - x};
    case 7: return {height - 1 - y, width - 1 - x};
    case 8: return {height - 1 - y, x};
    default: return {x, y};
    }
}

// The stored pixels of a page whose upright picture is `upright`, laid out as `orientation` says.
std::function<double(int, int, int)> storedFromUpright(int orientation, int width, int height,
                                                       std::function<double(int, int, int)> upright)
{
    // Orientations 5 to 8 swap rows and columns, so the stored page is height wide.
    const bool transposed = orientation >= 5;
    // The table maps each stored position back to its upright pixel by inverting storedPosition()
    // once. A shared_ptr keeps it alive, and cheap to copy, in every copy of the returned
    // std::function.
    auto uprightOf = std::make_shared<std::vector<QPoint>>(std::size_t(width) * height);
    const int storedWidth = transposed ? height : width;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QPoint stored = storedPosition(orientation, x, y, width, height);
            (*uprightOf)[std::size_t(stored.y()) * storedWidth + stored.x()] = QPoint(x, y);
        }
    }
    // Called with a stored column c and row r; looks up the upright pixel there and asks `upright`
    // for its sample.
    return [=](int c, int r, int s) {
        const QPoint p = (*uprightOf)[std::size_t(r) * storedWidth + c];
        return upright(p.x(), p.y(), s);
    };
}

struct Picture
{
    // Set only by readPicture(), from the decoder's result.
    bool valid = false;
    int width = 0;
    int height = 0;
    // PNG reads set 1 for gray and 0 for any other colour type, so a colour PNG fails the
    // component checks.
    int components = 0;
    // Only PNG reads change it; JPEG pictures keep 8.
    int bitDepth = 8;
    bool hasDensity = false;
    int densityUnit = -1; // JPEG: JFIF unit; PNG: pHYs unit
    unsigned densityX = 0;
    unsigned densityY = 0;
    // Row-major and interleaved; a PNG that is not 1-bit gray leaves it empty, so at() must not be
    // called on one.
    std::vector<std::uint8_t> pixels; // 8-bit, components per pixel

    int at(int x, int y, int c = 0) const
    {
        // For a 16-wide gray picture, at(8, 8) reads index 8 * 16 + 8 = 136.
        return pixels[(std::size_t(y) * width + x) * components + c];
    }
};

// The converter's JPEG as the checks below read it.
bool decodeJpeg(std::FILE *file, Picture *picture)
{
    // The fixture decodes to 8-bit samples; its JFIF flag tells whether a density was present at
    // all.
    fixture::DecodedJpeg jpeg = fixture::decodeJpegFile(file, fixture::JpegPixels::Decode);
    if (!jpeg.valid)
        return false;
    picture->width = jpeg.width;
    picture->height = jpeg.height;
    picture->components = jpeg.components;
    picture->hasDensity = jpeg.sawJfif;
    picture->densityUnit = jpeg.densityUnit;
    picture->densityX = unsigned(jpeg.densityX);
    picture->densityY = unsigned(jpeg.densityY);
    picture->pixels = std::move(jpeg.pixels);
    return true;
}

// Reads the PNG as stored, without libpng's expansions, so that its bit depth can be checked too.
bool decodePng(std::FILE *file, Picture *picture)
{
    // Warnings are silenced by the empty callback; errors keep libpng's default handling, which
    // longjmps to the setjmp below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // Any libpng error after this point comes back here, frees both structures and reports
    // failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    picture->width = int(png_get_image_width(png, info));
    picture->height = int(png_get_image_height(png, info));
    picture->bitDepth = png_get_bit_depth(png, info);
    // Colour type is read as stored, so palette, RGB and gray-alpha PNGs all give 0.
    picture->components = png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY ? 1 : 0;
    png_uint_32 x = 0;
    png_uint_32 y = 0;
    int unit = 0;
    // pHYs unit 1 is pixels per metre and 0 an aspect ratio only; without a pHYs chunk the unit
    // stays 0 and hasDensity is false.
    picture->hasDensity = png_get_pHYs(png, info, &x, &y, &unit) != 0;
    picture->densityUnit = unit;
    picture->densityX = x;
    picture->densityY = y;
    // Only 1-bit gray images have their pixels read; any other image returns with just its header
    // fields.
    if (picture->components != 1 || picture->bitDepth != 1) {
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    picture->pixels.resize(std::size_t(picture->width) * picture->height);
    // One packed row: 133 pixels take 17 bytes, with the last 3 bits as padding.
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (int r = 0; r < picture->height; ++r) {
        png_read_row(png, row.data(), nullptr);
        for (int c = 0; c < picture->width; ++c)
            picture->pixels[std::size_t(r) * picture->width + c] = (row[c / 8] >> (7 - c % 8)) & 1 ? 255 : 0;
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

Picture readPicture(const QString &path)
{
    Picture picture;
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(QFile::encodeName(path).constData(), "rb"),
                                                             &std::fclose);
    if (!file)
        return picture;
    // The decoder is chosen by the ".png" suffix; any other path is read as JPEG. A file that
    // cannot be opened leaves valid false.
    picture.valid = path.endsWith(QLatin1String(".png")) ? decodePng(file.get(), &picture)
                                                          : decodeJpeg(file.get(), &picture);
    return picture;
}

// A text-like pattern of black and white with no symmetry, so any wrong turn or mirror shows.
int inkAt(int x, int y)
{
    // 1 means ink. It is the exclusive-or of two periodic tests: (0, 0) passes both and gives 0,
    // while (1, 0) fails the first (7 % 11 is 7) but passes the second and gives 1.
    return ((x * 7 + y * 3) % 11 < 4) != ((x / 5 + y / 3) % 3 == 0) ? 1 : 0;
}

} // namespace

class TestNconvertLimits : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void hostile_data();
    void hostile();
    void privateTagsArePassedOver_data();
    void privateTagsArePassedOver();
    void harmlessBadValuesAreReadAsTheDefault_data();
    void harmlessBadValuesAreReadAsTheDefault();
    void floatPages_data();
    void floatPages();
    void bilevelPng_data();
    void bilevelPng();
    void otherPagesStayJpeg_data();
    void otherPagesStayJpeg();
    void orientationOfKeptPages_data();
    void orientationOfKeptPages();
    void replayHarness();

private:
    // Replaced by init() before each test function call, so every data row starts in an empty
    // folder, which the filesIn() comparisons rely on.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestNconvertLimits::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestNconvertLimits::hostile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each maker is run at data time, and its bytes become the row named by the list.
    for (const auto &[name, make] : hostileFiles())
        QTest::newRow(name) << make().bytes();
}

// Each file fails cleanly, refused by the converter's own memory check (or by its missing data)
// inside the address-space limit, and leaves nothing behind.
void TestNconvertLimits::hostile()
{
    QFETCH(QByteArray, bytes);
    // The whole header is under 1000 bytes, against the gigabytes it claims.
    QVERIFY(bytes.size() < 1000);
    const QString input = m_dir->filePath(QStringLiteral("hostile.tif"));
    QVERIFY(writeFile(input, bytes));
    // The folder's contents before the run, given to verifyCleanFailure() for comparison.
    const QStringList before = filesIn(m_dir->path());

    // Each hostile file is tried under both -bilevel choices, since they lead to different
    // outputs.
    for (const char *bilevel : {"jpeg", "png"}) {
        const Run run = runConverter({"-out", "jpeg", "-bilevel", bilevel, input});
        toolrun::verifyCleanFailure(run, m_dir->path(), before);
        // A "not enough memory" message would point to an allocation failing inside the limit
        // rather than the converter's own size check refusing the page.
        QVERIFY2(!run.standardError.contains("not enough memory"), run.standardError.constData());
    }
}

void TestNconvertLimits::privateTagsArePassedOver_data()
{
    // Each inner list is one raw entry: tag, field type, count, value field.
    QTest::addColumn<QList<QList<quint32>>>("entries"); // tag, type, count, value field
    // Field types 0, 14, 15 and from 19 up are defined neither by classic TIFF nor by BigTIFF;
    // 65000 lies in TIFF's private tag range.
    for (const quint32 type : {0u, 14u, 15u, 19u, 20u, 255u})
        QTest::addRow("field type %u", type) << QList<QList<quint32>>{{65000, type, 1, 0}};
    // 100000 LONGs are 400000 bytes at offset 100000, well past the end of a file of a few hundred
    // bytes.
    QTest::newRow("values past the file's end") << QList<QList<quint32>>{{65000, 4, 100000, 100000}};
    // Both copies go to m_raw, so the directory holds tag 65000 twice, one after the other.
    QTest::newRow("a tag given twice") << QList<QList<quint32>>{{65000, 3, 1, 7}, {65000, 3, 1, 9}};
}

// Scanners add tags of their own; a page whose pixels are whole converts whatever those hold.
void TestNconvertLimits::privateTagsArePassedOver()
{
    QFETCH(QList<QList<quint32>>, entries);
    // A complete 16 x 16 8-bit gray page in one 256-byte strip of 0x60; the raw entries are
    // written after every other tag.
    TiffBuilder tiff = uncompressed(16, 16, {8}, PHOTOMETRIC_MINISBLACK);
    const std::uint32_t offset = tiff.data(16 * 16, 0x60);
    tiff.longs(TIFFTAG_STRIPOFFSETS, {offset});
    tiff.longs(TIFFTAG_STRIPBYTECOUNTS, {16 * 16});
    tiff.longs(TIFFTAG_ROWSPERSTRIP, {16});
    for (const QList<quint32> &entry : entries)
        tiff.raw(std::uint16_t(entry.at(0)), std::uint16_t(entry.at(1)), entry.at(2), entry.at(3));
    const QString input = m_dir->filePath(QStringLiteral("page.tif"));
    QVERIFY(writeFile(input, tiff.bytes()));

    const Run run = runConverter({"-out", "jpeg", input});
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    // The converter writes its output beside the input, with the input's base name.
    const Picture jpeg = readPicture(m_dir->filePath(QStringLiteral("page.jpg")));
    QVERIFY(jpeg.valid);
    QCOMPARE(jpeg.width, 16);
    // A flat gray survives JPEG within one level.
    QVERIFY(std::abs(jpeg.at(8, 8) - 0x60) <= 1);
}

void TestNconvertLimits::harmlessBadValuesAreReadAsTheDefault_data()
{
    // Rows with three items become a SHORT entry and ignore the type column; rows with four become
    // a rational of the given type.
    QTest::addColumn<QList<QList<quint32>>>("entries"); // tag, type, value[, denominator]
    QTest::addColumn<int>("densityUnit");              // JFIF: 0 without a resolution, 1 dots per inch
    QTest::addColumn<QString>("warning");
    constexpr quint32 Short = 3;
    constexpr quint32 Rational = 5;
    constexpr quint32 SignedRational = 10;
    // Orientation is defined only for 1 to 8, so 0, 9 and 65535 all fall outside it. With no
    // resolution tags the JFIF density unit is 0.
    for (const quint32 orientation : {0u, 9u, 65535u}) {
        QTest::addRow("Orientation %u", orientation)
            << QList<QList<quint32>>{{TIFFTAG_ORIENTATION, Short, orientation}} << 0
            << QStringLiteral("the Orientation tag holds %1, out of its range").arg(orientation);
    }
    // ResolutionUnit is defined for 1 to 3; read as the default, inches, the 300 x 300 resolution
    // reaches the JPEG as 300 dots per inch.
    QTest::newRow("ResolutionUnit 99")
        << QList<QList<quint32>>{{TIFFTAG_RESOLUTIONUNIT, Short, 99}, {TIFFTAG_XRESOLUTION, Rational, 300, 1},
                                 {TIFFTAG_YRESOLUTION, Rational, 300, 1}}
        << 1 << "the ResolutionUnit tag holds 99, out of its range";
    // quint32(-300) is the two's-complement bit pattern that an SRATIONAL numerator reads as -300.
    // The resolution is dropped, so the density unit is 0.
    QTest::newRow("negative resolution")
        << QList<QList<quint32>>{{TIFFTAG_XRESOLUTION, SignedRational, quint32(-300), 1},
                                 {TIFFTAG_YRESOLUTION, Rational, 300, 1}}
        << 0 << "the XResolution tag holds -300, out of its range";
    // A zero in either direction drops the resolution, again leaving density unit 0.
    QTest::newRow("zero resolution")
        << QList<QList<quint32>>{{TIFFTAG_XRESOLUTION, Rational, 300, 1}, {TIFFTAG_YRESOLUTION, Rational, 0, 1}}
        << 0 << "the resolution 300 x 0 is not a size";
}

// A value out of its tag's range that costs nothing but a turn or a size is read as TIFF's
// default with one warning; the page keeps its pixels, upright as stored.
void TestNconvertLimits::harmlessBadValuesAreReadAsTheDefault()
{
    QFETCH(QList<QList<quint32>>, entries);
    QFETCH(int, densityUnit);
    QFETCH(QString, warning);
    // 24 x 16, deliberately not square, so a wrongly applied turn would show in the output size.
    TiffBuilder tiff = uncompressed(24, 16, {8}, PHOTOMETRIC_MINISBLACK);
    const std::uint32_t offset = tiff.data(24 * 16, 0x60);
    tiff.longs(TIFFTAG_STRIPOFFSETS, {offset});
    tiff.longs(TIFFTAG_STRIPBYTECOUNTS, {24 * 16});
    tiff.longs(TIFFTAG_ROWSPERSTRIP, {16});
    for (const QList<quint32> &entry : entries) {
        if (entry.size() == 4)
            tiff.rational(std::uint16_t(entry.at(0)), std::uint16_t(entry.at(1)), entry.at(2), entry.at(3));
        else
            tiff.shorts(std::uint16_t(entry.at(0)), {entry.at(2)});
    }
    const QString input = m_dir->filePath(QStringLiteral("page.tif"));
    QVERIFY(writeFile(input, tiff.bytes()));

    const Run run = runConverter({"-out", "jpeg", input});
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    // The run must print exactly one line on standard error, the warning.
    const QList<QByteArray> lines = run.standardError.trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("nconvert: warning: ") && lines.first().contains(warning.toUtf8()),
             lines.first().constData());
    const Picture jpeg = readPicture(m_dir->filePath(QStringLiteral("page.jpg")));
    QVERIFY(jpeg.valid);
    QCOMPARE(jpeg.width, 24);
    QCOMPARE(jpeg.height, 16);
    QVERIFY(std::abs(jpeg.at(8, 8) - 0x60) <= 1);
    QCOMPARE(jpeg.densityUnit, densityUnit);
    if (densityUnit == 1)
        QCOMPARE(jpeg.densityX, 300u);
}

void TestNconvertLimits::floatPages_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("photometric");
    QTest::addColumn<double>("minSample");
    QTest::addColumn<double>("maxSample");
    // Values go through the page's minimum and maximum, from SMinSampleValue and SMaxSampleValue
    // when minSample < maxSample, else from the data.
    QTest::addColumn<QList<double>>("values");   // one per 16x16 block, left to right
    QTest::addColumn<QList<int>>("expected");    // the 8-bit gray or red level of each block

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Own range -2 to 6, span 8: 0 gives 2 / 8 * 255 = 63.75, about 64; 2 gives 127.5, about 128.
    QTest::newRow("32-bit gray, own range")
        << 32 << 1 << int(PHOTOMETRIC_MINISBLACK) << 0.0 << 0.0 << QList<double>{-2, 0, 2, 6}
        << QList<int>{0, 64, 128, 255};
    // Stated range 0 to 1: 0.25 gives 63.75, about 64; -1 and 7 lie outside and are clamped to 0
    // and 255.
    QTest::newRow("64-bit gray, stated range, outside values clamped")
        << 64 << 1 << int(PHOTOMETRIC_MINISBLACK) << 0.0 << 1.0 << QList<double>{-1, 0.25, 1, 7}
        << QList<int>{0, 64, 255, 255};
    // Own range 100 to 300 over all three channels: 150 gives 63.75 and 200 gives 127.5.
    QTest::newRow("32-bit RGB, own range")
        << 32 << 3 << int(PHOTOMETRIC_RGB) << 0.0 << 0.0 << QList<double>{100, 150, 200, 300}
        << QList<int>{0, 64, 128, 255};
    // Stated range -1 to 1: 0 gives 127.5, about 128, and 0.5 gives 191.25, about 191.
    QTest::newRow("64-bit RGB, stated range") << 64 << 3 << int(PHOTOMETRIC_RGB) << -1.0 << 1.0
                                              << QList<double>{-1, 0, 1, 0.5} << QList<int>{0, 128, 255, 191};
    // The range comes from the finite values only, 10 to 20, so 10 maps to 0 and 20 to 255.
    QTest::newRow("not-a-number is black, infinities clamped, left out of the range")
        << 32 << 1 << int(PHOTOMETRIC_MINISBLACK) << 0.0 << 0.0 << QList<double>{nan, 10, 20, inf}
        << QList<int>{0, 0, 255, 255};
    // Range 0 to 1 inverted: 0 is white, 1 black, and 0.5 gives 255 - 127.5, about 128.
    QTest::newRow("min-is-white: not-a-number is still black")
        << 64 << 1 << int(PHOTOMETRIC_MINISWHITE) << 0.0 << 0.0 << QList<double>{0, 1, nan, 0.5}
        << QList<int>{255, 0, 0, 128};
    // A range of zero width maps every sample to mid-gray, 128.
    QTest::newRow("one value everywhere") << 32 << 1 << int(PHOTOMETRIC_MINISBLACK) << 0.0 << 0.0
                                          << QList<double>{0.5, 0.5, 0.5, 0.5} << QList<int>{128, 128, 128, 128};
}

void TestNconvertLimits::floatPages()
{
    QFETCH(int, bits);
    QFETCH(int, samples);
    QFETCH(int, photometric);
    QFETCH(double, minSample);
    QFETCH(double, maxSample);
    QFETCH(QList<double>, values);
    QFETCH(QList<int>, expected);

    GeneratedPage page;
    // Blocks on the JPEG's 16-pixel grid, so that each comes out flat.
    page.width = 64;
    page.height = 16;
    page.bits = bits;
    page.samples = samples;
    page.photometric = photometric;
    page.sampleFormat = SAMPLEFORMAT_IEEEFP;
    page.compression = COMPRESSION_NONE;
    page.minSample = minSample;
    page.maxSample = maxSample;
    // Green and blue repeat red, shifted by one block, so that all three channels are checked.
    page.pixel = [&](int x, int, int s) { return values[(x / 16 + s) % 4]; };
    const QString input = m_dir->filePath(QStringLiteral("float.tif"));
    QVERIFY(writeTiff(input, page));

    const Run run = runConverter({"-out", "jpeg", input});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    const Picture jpeg = readPicture(m_dir->filePath(QStringLiteral("float.jpg")));
    QVERIFY(jpeg.valid);
    // Gray stays one component and RGB three.
    QCOMPARE(jpeg.components, samples);
    for (int block = 0; block < 4; ++block) {
        for (int c = 0; c < samples; ++c) {
            // The middle pixel of each 16-wide block, away from any edge the encoder could blur.
            const int level = jpeg.at(block * 16 + 8, 8, c);
            // Uses the same shift as the generator: block 3, channel 1 wants expected[0].
            const int wanted = expected[(block + c) % 4];
            QVERIFY2(qAbs(level - wanted) <= 2,
                     qPrintable(QStringLiteral("block %1 channel %2: %3, expected %4").arg(block).arg(c).arg(level).arg(wanted)));
        }
    }
}

void TestNconvertLimits::bilevelPng_data()
{
    QTest::addColumn<int>("photometric");
    QTest::addColumn<int>("compression");
    QTest::addColumn<QList<int>>("palette"); // black and white entries as 16-bit gray levels
    QTest::addColumn<int>("orientation");
    QTest::addColumn<float>("resolutionX");
    QTest::addColumn<float>("resolutionY");
    QTest::addColumn<int>("resolutionUnit");
    QTest::addColumn<int>("densityUnit"); // -1: no pHYs
    QTest::addColumn<int>("densityX");
    QTest::addColumn<int>("densityY");

    // 300 dots per inch is 300 / 0.0254, about 11811 pixels per metre.
    QTest::newRow("G4 min-is-white, 300 dpi") << int(PHOTOMETRIC_MINISWHITE) << int(COMPRESSION_CCITTFAX4) << QList<int>()
                                              << 1 << 300.0f << 300.0f << int(RESUNIT_INCH) << 1 << 11811 << 11811;
    // Orientation 6 swaps the axes, so the upright x density comes from the stored 98 dpi (3858
    // per metre) and the y density from 204 dpi (8031).
    QTest::newRow("raw min-is-black, fax 204 x 98 dpi turned by orientation 6")
        << int(PHOTOMETRIC_MINISBLACK) << int(COMPRESSION_NONE) << QList<int>() << 6 << 204.0f << 98.0f
        << int(RESUNIT_INCH) << 1 << 3858 << 8031;
    // 80 per centimetre is 8000 per metre; orientation 3 turns without swapping axes.
    QTest::newRow("palette black then white, per centimetre") << int(PHOTOMETRIC_PALETTE) << int(COMPRESSION_PACKBITS)
                                                              << QList<int>{0, 65535} << 3 << 80.0f << 80.0f
                                                              << int(RESUNIT_CENTIMETER) << 1 << 8000 << 8000;
    // No resolution tags, so no pHYs chunk is expected.
    QTest::newRow("palette white then black, no resolution") << int(PHOTOMETRIC_PALETTE) << int(COMPRESSION_LZW)
                                                             << QList<int>{65535, 0} << 8 << 0.0f << 0.0f
                                                             << int(RESUNIT_INCH) << -1 << 0 << 0;
    // With no unit the ratio passes as pHYs unit 0; orientation 5 swaps the stored 2:1 into 1:2.
    QTest::newRow("aspect ratio only") << int(PHOTOMETRIC_MINISWHITE) << int(COMPRESSION_CCITTFAX3) << QList<int>()
                                       << 5 << 2.0f << 1.0f << int(RESUNIT_NONE) << 0 << 1 << 2;
}

// A one-bit page under -bilevel png: a 1-bit gray PNG whose pixels are exactly the upright source
// (white stays white whatever the page's photometric), with its density; no JPEG is written.
void TestNconvertLimits::bilevelPng()
{
    QFETCH(int, photometric);
    QFETCH(int, compression);
    QFETCH(QList<int>, palette);
    QFETCH(int, orientation);
    QFETCH(float, resolutionX);
    QFETCH(float, resolutionY);
    QFETCH(int, resolutionUnit);
    QFETCH(int, densityUnit);
    QFETCH(int, densityX);
    QFETCH(int, densityY);

    // 133 bits fill 16 bytes and 5 bits of a 17th, so row padding is exercised.
    constexpr int width = 133; // upright; not a whole number of bytes
    constexpr int height = 70;
    const bool transposed = orientation >= 5;
    GeneratedPage page;
    // Transposing orientations store the page with its sides swapped.
    page.width = transposed ? height : width;
    page.height = transposed ? width : height;
    page.bits = 1;
    page.photometric = photometric;
    page.compression = compression;
    page.orientation = orientation;
    page.resolutionX = resolutionX;
    page.resolutionY = resolutionY;
    page.resolutionUnit = resolutionUnit;
    // The same list for red, green and blue gives a colour map of two grays.
    for (int channel = 0; channel < 3; ++channel) {
        for (int entry : palette)
            page.palette.push_back(std::uint16_t(entry));
    }
    // Ink is black; the stored bit that means black depends on the photometric or palette.
    const int blackBit = photometric == PHOTOMETRIC_MINISWHITE || (!palette.isEmpty() && palette[1] == 0) ? 1 : 0;
    page.pixel = storedFromUpright(orientation, width, height, [blackBit](int x, int y, int) {
        return double(inkAt(x, y) ? blackBit : 1 - blackBit);
    });
    const QString input = m_dir->filePath(QStringLiteral("page.tif"));
    QVERIFY(writeTiff(input, page));

    const Run run = runConverter({"-out", "jpeg", "-bilevel", "png", input});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    // Only the PNG may be written beside the input; a JPEG as well would fail this.
    QCOMPARE(filesIn(m_dir->path()), QStringList({"page.png", "page.tif"}));
    const Picture png = readPicture(m_dir->filePath(QStringLiteral("page.png")));
    QVERIFY(png.valid);
    QCOMPARE(png.bitDepth, 1);
    QCOMPARE(png.components, 1);
    QCOMPARE(png.width, width);
    QCOMPARE(png.height, height);
    QCOMPARE(png.hasDensity, densityUnit >= 0);
    if (densityUnit >= 0) {
        QCOMPARE(png.densityUnit, densityUnit);
        QCOMPARE(int(png.densityX), densityX);
        QCOMPARE(int(png.densityY), densityY);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Ink must be black (0) and paper white (255) in the PNG, whatever the source
            // photometric.
            if (png.at(x, y) != (inkAt(x, y) ? 0 : 255))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
        }
    }
}

void TestNconvertLimits::otherPagesStayJpeg_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("photometric");
    QTest::addColumn<QList<int>>("palette");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("components");

    const QStringList png{"-bilevel", "png"};
    // An 8-bit page is not bilevel, so -bilevel png still yields a gray JPEG.
    QTest::newRow("8-bit gray") << 8 << int(PHOTOMETRIC_MINISBLACK) << QList<int>() << png << 1;
    // With lossless pages asked for, a palette page of few colours is kept exactly as a palette PNG.
    QTest::newRow("palette of two other grays without the option") << 1 << int(PHOTOMETRIC_PALETTE)
                                                                   << QList<int>{0x4040, 0xc0c0} << QStringList() << 3;
    // One-bit pages become JPEG unless -bilevel png is given.
    QTest::newRow("bilevel without the option") << 1 << int(PHOTOMETRIC_MINISWHITE) << QList<int>() << QStringList() << 1;
    QTest::newRow("bilevel with -bilevel jpeg") << 1 << int(PHOTOMETRIC_MINISWHITE) << QList<int>()
                                                << QStringList{"-bilevel", "jpeg"} << 1;
}

void TestNconvertLimits::otherPagesStayJpeg()
{
    QFETCH(int, bits);
    QFETCH(int, photometric);
    QFETCH(QList<int>, palette);
    QFETCH(QStringList, options);
    QFETCH(int, components);

    GeneratedPage page;
    page.width = 40;
    page.height = 24;
    page.bits = bits;
    page.photometric = photometric;
    for (int channel = 0; channel < 3; ++channel) {
        for (int entry : palette)
            page.palette.push_back(std::uint16_t(entry));
    }
    // Bilevel pages get the ink pattern, 8-bit pages a horizontal ramp of x * 6 that reaches 234
    // at x = 39; `bits` is captured by reference, which holds because writeTiff() runs in scope.
    page.pixel = [&](int x, int y, int) { return bits == 1 ? inkAt(x, y) : (x * 6) % 256; };
    const QString input = m_dir->filePath(QStringLiteral("page.tif"));
    QVERIFY(writeTiff(input, page));

    const Run run = runConverter(QStringList{"-out", "jpeg"} + options + QStringList{input});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    // Only the JPEG may appear beside the input.
    QCOMPARE(filesIn(m_dir->path()), QStringList({"page.jpg", "page.tif"}));
    const Picture jpeg = readPicture(m_dir->filePath(QStringLiteral("page.jpg")));
    QVERIFY(jpeg.valid);
    QCOMPARE(jpeg.width, 40);
    QCOMPARE(jpeg.components, components);
}

// Pages that are kept whole until their last row is read (orientations 3 to 8), in each way they
// are kept: one bit per pixel, gray bytes, RGB bytes; sizes that are no whole number of the
// orienter's blocks. Bilevel pages go through PNG and must match exactly; the others through JPEG,
// as bold blocks whose middles must come out right.
void TestNconvertLimits::orientationOfKeptPages_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("samples"); // 0: bilevel
    // All eight orientations with three kinds of page make 24 rows; 1 and 2 take the path of pages
    // that are not kept whole.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (int samples : {0, 1, 3}) {
            const char *kind = samples == 0 ? "bilevel" : samples == 1 ? "gray" : "RGB";
            QTest::addRow("%s, orientation %d", kind, orientation) << orientation << samples;
        }
    }
}

void TestNconvertLimits::orientationOfKeptPages()
{
    QFETCH(int, orientation);
    QFETCH(int, samples);

    // Turned, the stored page is 150 rows tall, more than 2 x 64.
    constexpr int width = 150; // upright: more than two of the orienter's 64-row blocks when turned
    constexpr int height = 90;
    // Blocks on the JPEG's 16-pixel grid, so that no block of the encoder straddles two shades.
    constexpr int block = 32;
    // Each 32-pixel block gets its own level per sample: at (40, 70), sample 1, that is 1 * 40 + 2
    // * 70 + 50 = 230.
    auto blockShade = [](int x, int y, int s) { return (x / block * 40 + y / block * 70 + s * 50) % 256; };
    const bool transposed = orientation >= 5;
    GeneratedPage page;
    page.width = transposed ? height : width;
    page.height = transposed ? width : height;
    // Bilevel pages are 1-bit min-is-black, so a stored 1 is white; the others are 8-bit gray or
    // RGB.
    page.bits = samples == 0 ? 1 : 8;
    page.samples = samples == 0 ? 1 : samples;
    page.photometric = samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    page.orientation = orientation;
    page.pixel = storedFromUpright(orientation, width, height, [&](int x, int y, int s) {
        return double(samples == 0 ? inkAt(x, y) : blockShade(x, y, s));
    });
    const QString input = m_dir->filePath(QStringLiteral("page.tif"));
    QVERIFY(writeTiff(input, page));

    const Run run = runConverter({"-out", "jpeg", "-bilevel", "png", input});
    QVERIFY(run.finished);
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    // Bilevel pages are read back from the PNG, the others from the JPEG.
    const Picture picture = readPicture(m_dir->filePath(samples == 0 ? QStringLiteral("page.png") : QStringLiteral("page.jpg")));
    QVERIFY(picture.valid);
    QCOMPARE(picture.width, width);
    QCOMPARE(picture.height, height);
    QCOMPARE(picture.components, samples == 3 ? 3 : 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int s = 0; s < picture.components; ++s) {
                if (samples == 0) {
                    // Here ink is stored as 1 under min-is-black, so it must come out white, 255.
                    if (picture.at(x, y) != (inkAt(x, y) ? 255 : 0))
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs").arg(x).arg(y)));
                    continue;
                }
                // JPEG blurs the edges of the blocks; their middles are flat.
                if (x % block < 4 || x % block > block - 5 || y % block < 4 || y % block > block - 5)
                    continue;
                const int level = picture.at(x, y, s);
                // Allows six levels of JPEG error in a flat block middle.
                if (qAbs(level - blockShade(x, y, s)) > 6) {
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 sample %3 is %4, expected %5")
                                         .arg(x).arg(y).arg(s).arg(level).arg(blockShade(x, y, s))));
                }
            }
        }
    }
}

// The fuzz harness's entry point, run once over a seed folder of hostile and valid pages: it must
// come back from every file, whatever the file holds.
void TestNconvertLimits::replayHarness()
{
    // A subfolder, so the replay sees only the seed files.
    const QString seeds = m_dir->filePath(QStringLiteral("seeds"));
    QVERIFY(QDir().mkpath(seeds));
    int index = 0;
    for (const auto &[name, make] : hostileFiles())
        QVERIFY(writeFile(seeds + QStringLiteral("/hostile-%1.tif").arg(++index), make().bytes()));
    GeneratedPage page;
    page.width = 37;
    page.height = 21;
    page.bits = 1;
    page.photometric = PHOTOMETRIC_MINISWHITE;
    page.compression = COMPRESSION_CCITTFAX4;
    // The pattern is stored as it stands under orientation 6, without storedFromUpright(), since
    // only the harness's survival is checked here.
    page.orientation = ORIENTATION_RIGHTTOP;
    page.pixel = [](int x, int y, int) { return double(inkAt(x, y)); };
    QVERIFY(writeTiff(seeds + QStringLiteral("/bilevel-g4-turned.tif"), page));
    // The same 37 x 21 page, orientation 6 included, rewritten as 32-bit float gray with samples
    // from -20 to 18.
    page.bits = 32;
    page.sampleFormat = SAMPLEFORMAT_IEEEFP;
    page.compression = COMPRESSION_NONE;
    page.photometric = PHOTOMETRIC_MINISBLACK;
    page.pixel = [](int x, int y, int) { return x * 0.5 - y; };
    QVERIFY(writeTiff(seeds + QStringLiteral("/float-gray.tif"), page));
    // A zero-byte file.
    QVERIFY(writeFile(seeds + QStringLiteral("/empty.tif"), QByteArray()));
    // A valid header whose directory offset, 8, points at the end of the file, so there is no
    // directory to read.
    QVERIFY(writeFile(seeds + QStringLiteral("/header-only.tif"), QByteArray("II*\0\x08\0\0\0", 8)));

    // The replay program takes the seed folder and runs under the same address-space limit as the
    // converter.
    const Run run = runProgram(QStringLiteral(NCONVERT_REPLAY_PATH), {seeds});
    QVERIFY2(run.finished, "the replay did not finish");
    QVERIFY2(run.exitCode == 0, run.standardError.constData());
    // Six hostile files, two generated pages and two truncated files make 10.
    QVERIFY2(run.standardError.contains("replayed 10 files"), run.standardError.constData());
    // The folder must still hold only the 10 seeds afterwards.
    QCOMPARE(filesIn(seeds).size(), 10);
}

// Provides main() with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestNconvertLimits)
#include "tst_nconvert_limits.moc"
