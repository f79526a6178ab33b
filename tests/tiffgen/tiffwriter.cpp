/*
 * Writes test pages into a single TIFF file through libtiff, one directory per page. For each
 * page, writeTiff checks that the sample count fills the page, then setTags describes the page,
 * then writeStrips or writeTiles stores the data, then the directory is written. Both writers get
 * their bytes row by row from packedRow, which picks the wanted columns and samples and hands them
 * to pack for bit packing. setTags must run before the tile writer, because that writer asks
 * libtiff for tile sizes that come from those tags. TiffCloser ties the open handle to a
 * unique_ptr, so every early return still closes the file.
 */
#include "tiffwriter.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace kestrune::tiffgen {

namespace {

// Strips and tiles are multiples of 16 rows, as JPEG with 2x2 chroma subsampling needs.
constexpr std::uint32_t kRowsPerStrip = 16;
// Tile dimensions in TIFF must be multiples of 16; 32 by 16 keeps tiles small, so even small test
// pages span more than one tile.
constexpr std::uint32_t kTileWidth = 32;
constexpr std::uint32_t kTileLength = 16;

// Deleter for the unique_ptr in writeTiff, so TIFFClose runs on every return path, the failing
// ones included.
struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

// Packs samples the way TIFF stores them: 8 and 16 bits as whole values (16 in the machine's
// order, libtiff swaps them when needed), smaller and odd sizes as a bit stream, first bit highest.
std::vector<std::uint8_t> pack(const std::vector<std::uint16_t> &values, int bits)
{
    // One byte per value, each value narrowed to eight bits.
    if (bits == 8)
        return std::vector<std::uint8_t>(values.begin(), values.end());
    if (bits == 16) {
        // Two bytes per value, in the order they lie in memory.
        std::vector<std::uint8_t> bytes(values.size() * 2);
        std::memcpy(bytes.data(), values.data(), bytes.size());
        return bytes;
    }
    // The byte count is rounded up to whole bytes, and the vector starts zeroed, so only the set
    // bits need ORing in. For example, 5 values at 4 bits make 20 bits, which become 3 bytes whose
    // last four bits stay 0.
    std::vector<std::uint8_t> bytes((values.size() * bits + 7) / 8);
    std::size_t bit = 0;
    for (const std::uint16_t value : values) {
        // `bit` runs on across values, so a sample can straddle a byte boundary. For example, the
        // value 5 at 4 bits (0101), starting at bit 0, sets 0x40 and 0x10 of byte 0.
        for (int b = bits - 1; b >= 0; --b, ++bit) {
            if ((value >> b) & 1)
                bytes[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        }
    }
    return bytes;
}

// The samples of one stored row between two columns, of every sample (plane < 0) or of one;
// columns past the page's edge (the padding of a tile) are 0.
std::vector<std::uint8_t> packedRow(const StoredPage &page, std::uint32_t row, std::uint32_t firstColumn,
                                    std::uint32_t columns, int plane)
{
    std::vector<std::uint16_t> values;
    // Columns are the outer loop and samples the inner one, giving contiguous interleaved order;
    // with a plane given, each column yields just that one sample.
    for (std::uint32_t column = firstColumn; column < firstColumn + columns; ++column) {
        for (int s = 0; s < page.samplesPerPixel; ++s) {
            if (plane >= 0 && s != plane)
                continue;
            const bool inside = row < page.height && column < page.width;
            // Samples are stored pixel-interleaved whatever the layout. For width 10 with 3
            // samples, row 2, column 4 and sample 1 sit at (2*10+4)*3+1 = 73.
            values.push_back(inside ? page.samples[(std::size_t(row) * page.width + column) * page.samplesPerPixel + s] : 0);
        }
    }
    return pack(values, page.bitsPerSample);
}

bool setTags(TIFF *tif, const StoredPage &page)
{
    // The tags are chained with &&, so the first one libtiff refuses stops the rest, and the
    // result is false.
    bool ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, std::uint32_t(FILETYPE_PAGE))
           && TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width)
           && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height)
           && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(page.samplesPerPixel))
           && TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(page.bitsPerSample))
           && TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric)
           && TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression)
           && TIFFSetField(tif, TIFFTAG_PLANARCONFIG,
                           std::uint16_t(page.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG))
           && TIFFSetField(tif, TIFFTAG_ORIENTATION, page.orientation);
    // Group 3 options are set only for CCITT Group 3 compression, the only scheme they belong to.
    if (page.compression == COMPRESSION_CCITTFAX3)
        ok = ok && TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, page.group3Options);
    if (page.predictor != PREDICTOR_NONE)
        ok = ok && TIFFSetField(tif, TIFFTAG_PREDICTOR, page.predictor);
    // Quality applies only to JPEG compression; 90 is a fixed choice here.
    if (page.compression == COMPRESSION_JPEG)
        ok = ok && TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
    // Only after photometric and compression: libtiff then takes RGB rows and stores YCbCr.
    if (page.jpegFromRgb)
        ok = ok && TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    // Subsampling 1,1 stores Cb and Cr at full resolution, one Y, Cb and Cr triple per pixel, to
    // match how the samples are laid out.
    if (page.ycbcrFull) {
        float referenceBlackWhite[6] = {0, 255, 128, 255, 128, 255};
        ok = ok && TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, std::uint16_t(1), std::uint16_t(1))
           && TIFFSetField(tif, TIFFTAG_REFERENCEBLACKWHITE, referenceBlackWhite);
    }
    if (!page.extraSamples.empty())
        ok = ok && TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, std::uint16_t(page.extraSamples.size()), page.extraSamples.data());
    if (!page.iccProfile.empty())
        ok = ok && TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(page.iccProfile.size()), page.iccProfile.data());
    if (!page.colourMap.empty()) {
        // The map holds three equal tables back to back. An 8-bit page needs 768 values, giving
        // 256 entries per table, and the three pointers mark where each table starts.
        const std::size_t entries = page.colourMap.size() / 3;
        ok = ok && TIFFSetField(tif, TIFFTAG_COLORMAP, page.colourMap.data(), page.colourMap.data() + entries,
                                page.colourMap.data() + 2 * entries);
    }
    // Both resolutions and the unit are written only when resolutionX is positive; resolutionY is
    // not checked on its own.
    if (page.resolutionX > 0) {
        ok = ok && TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.resolutionX)
           && TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.resolutionY)
           && TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, page.resolutionUnit);
    }
    // A page is either tiled or stripped, never both. A rowsPerStrip of 0 falls back to 16 rows
    // per strip.
    if (page.tiled)
        ok = ok && TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTileWidth) && TIFFSetField(tif, TIFFTAG_TILELENGTH, kTileLength);
    else
        ok = ok && TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, page.rowsPerStrip ? page.rowsPerStrip : kRowsPerStrip);
    return ok;
}

bool writeStrips(TIFF *tif, const StoredPage &page)
{
    // With separate planes, every row is written once per sample, plane by plane. Contiguous pages
    // take a single pass that carries all the samples.
    const int planes = page.separatePlanes ? page.samplesPerPixel : 1;
    for (int plane = 0; plane < planes; ++plane) {
        for (std::uint32_t row = 0; row < page.height; ++row) {
            std::vector<std::uint8_t> bytes = packedRow(page, row, 0, page.width, page.separatePlanes ? plane : -1);
            // Rows go in increasing order within each plane, which is the order sequential
            // scanline writing needs when the data is compressed.
            if (TIFFWriteScanline(tif, bytes.data(), row, static_cast<std::uint16_t>(plane)) < 0)
                return false;
        }
    }
    return true;
}

bool writeTiles(TIFF *tif, const StoredPage &page)
{
    const int planes = page.separatePlanes ? page.samplesPerPixel : 1;
    // These sizes come from the tags set just before, so setTags has to have run already.
    const std::size_t tileRowBytes = static_cast<std::size_t>(TIFFTileRowSize64(tif));
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize64(tif)));
    for (int plane = 0; plane < planes; ++plane) {
        for (std::uint32_t top = 0; top < page.height; top += kTileLength) {
            for (std::uint32_t left = 0; left < page.width; left += kTileWidth) {
                // Every tile is filled with its full 16 rows. Rows past the page's height come
                // back from packedRow as zeros: a page 20 rows high gets a second tile whose rows
                // 20 to 31 are padding.
                for (std::uint32_t i = 0; i < kTileLength; ++i) {
                    const std::vector<std::uint8_t> bytes =
                        packedRow(page, top + i, left, kTileWidth, page.separatePlanes ? plane : -1);
                    // At most one tile row is copied, so a packed row can never run past its slot
                    // in the tile buffer.
                    std::copy_n(bytes.begin(), std::min(bytes.size(), tileRowBytes), tile.begin() + i * tileRowBytes);
                }
                // The tile is named by the coordinates of its top-left pixel, and by the plane for
                // separate-plane pages.
                if (TIFFWriteTile(tif, tile.data(), left, top, 0, static_cast<std::uint16_t>(plane)) < 0)
                    return false;
            }
        }
    }
    return true;
}

} // namespace

bool writeTiff(const std::string &path, const std::vector<StoredPage> &pages, std::string *error)
{
    // Opening in "w" mode creates the file or truncates an existing one.
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) {
        *error = path + ": cannot be created";
        return false;
    }
    for (std::size_t index = 0; index < pages.size(); ++index) {
        const StoredPage &page = pages[index];
        const std::string where = path + ", page " + std::to_string(index + 1) + ": ";
        // The sample count must be exactly width times height times samples per pixel; a 10 by 4
        // RGB page needs 120 values.
        if (page.samples.size() != std::size_t(page.width) * page.height * page.samplesPerPixel) {
            *error = where + "the samples do not fill the page";
            return false;
        }
        if (!setTags(tif.get(), page)) {
            *error = where + "libtiff refused a tag";
            return false;
        }
        if (!(page.tiled ? writeTiles(tif.get(), page) : writeStrips(tif.get(), page))) {
            *error = where + "libtiff cannot write the image data";
            return false;
        }
        // Writing the directory ends the page, so the next page's tags start a new directory in
        // the same file.
        if (!TIFFWriteDirectory(tif.get())) {
            *error = where + "libtiff cannot write the directory";
            return false;
        }
    }
    // What libtiff still buffers must reach the file too, or the file is cut short.
    if (TIFFFlush(tif.get()) != 1) {
        *error = path + ": cannot be written";
        return false;
    }
    return true;
}

} // namespace kestrune::tiffgen
