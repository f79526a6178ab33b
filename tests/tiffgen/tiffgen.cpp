/*
 * Builds the catalogue of small TIFF test pages and what a JPEG converter must produce from each.
 * Every page is a 70 x 46 picture of four blocks, stored in one of many sample formats,
 * orientations, compressions and densities. An Encoding gives each block's stored samples and
 * expected RGB; paint lays them out for an orientation and passes the page to an Adjust for
 * storage options; layout pairs the page with an ExpectedJpeg holding size, density, tolerance and
 * one probe per block. layouts builds the list once and writeAllLayouts writes each through
 * writeTiff.
 */
#include "tiffgen.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <utility>

namespace kestrune::tiffgen {

namespace {

// Not a multiple of 8, so bit-packed rows end inside a byte and tiles are cut at both edges.
constexpr int kWidth = 70;
constexpr int kHeight = 46;
// Most pages carry a fax-like density, so a page turned on its side must swap it.
constexpr float kDefaultDpiX = 200;
// The two densities differ, so a transposed page must report them swapped.
constexpr float kDefaultDpiY = 100;
// A JPEG written from flat blocks strays little from them; new-style JPEG in TIFF adds a second loss.
constexpr int kJpegTolerance = 5;
constexpr int kTwiceJpegTolerance = 8;

struct Rgb
{
    int red = 0;
    int green = 0;
    int blue = 0;
};

// The upright picture is four blocks, each of its own colour and its own gray, so a page turned
// or mirrored the wrong way, or with its channels mixed up, shows the wrong colour somewhere.
constexpr std::array<Rgb, 4> kColours = {{{200, 30, 30}, {30, 160, 40}, {40, 60, 190}, {230, 210, 60}}};
constexpr std::array<int, 4> kShades = {20, 90, 160, 235};
// Opaque, transparent and two partial alphas: each block tests one case of drawing over white.
constexpr std::array<int, 4> kAlphas = {255, 0, 128, 200};

// Block 0 is top left, 1 top right, 2 bottom left, 3 bottom right, split at x = 35 and y = 23.
int blockAt(int x, int y)
{
    return (y >= kHeight / 2 ? 2 : 0) + (x >= kWidth / 2 ? 1 : 0);
}

int maxValue(int bits)
{
    return (1 << bits) - 1;
}

// An 8-bit value as the nearest value of `bits` bits, and back.
int toBits(int value, int bits)
{
    // Example: shade 160 at 4 bits is round(160 * 15 / 255) = 9, and fromBits(9, 4) = 153, so a
    // 4-bit page must show 153, not 160.
    return int(std::lround(value * double(maxValue(bits)) / 255.0));
}

int fromBits(int value, int bits)
{
    return int(std::lround(value * 255.0 / maxValue(bits)));
}

int overWhite(int colour, int alpha)
{
    // Composites over white. Example: colour 200 at alpha 128 gives round(100.39 + 127) = 227;
    // alpha 0 gives 255 whatever the colour.
    return int(std::lround(colour * alpha / 255.0 + 255 - alpha));
}

Rgb gray(int value)
{
    return {value, value, value};
}

// How one kind of page stores each block, and the colour the converter must show for it.
struct Encoding
{
    int samplesPerPixel = 1;
    int bitsPerSample = 8;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    int components = 1; // of the JPEG: gray or RGB
    // One pixel's samples per block, in the page's sample order, with any alpha last.
    std::array<std::vector<std::uint16_t>, 4> stored;
    // The RGB the converter's output must show at the block's probe.
    std::array<Rgb, 4> shown;
    std::vector<std::uint16_t> extraSamples;
    // Laid out as TIFF wants it: every red entry, then every green, then every blue, each in 16
    // bits.
    std::vector<std::uint16_t> colourMap;
};

// One block black, the others white.
Encoding bilevel(bool minIsWhite)
{
    Encoding e;
    e.bitsPerSample = 1;
    e.photometric = minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    for (int block = 0; block < 4; ++block) {
        const bool black = block == 0;
        // Min-is-white stores black as 1 and min-is-black stores it as 0, so a pixel is 1 exactly
        // when its blackness matches minIsWhite.
        e.stored[block] = {std::uint16_t(black == minIsWhite ? 1 : 0)};
        e.shown[block] = gray(black ? 0 : 255);
    }
    return e;
}

Encoding grayscale(int bits, bool minIsWhite)
{
    Encoding e;
    e.bitsPerSample = bits;
    e.photometric = minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
    for (int block = 0; block < 4; ++block) {
        const int level = toBits(kShades[block], bits);
        e.stored[block] = {std::uint16_t(minIsWhite ? maxValue(bits) - level : level)};
        // The expected shade is the quantised level scaled back to 8 bits, so rounding loss is
        // part of the expectation.
        e.shown[block] = gray(fromBits(level, bits));
    }
    return e;
}

int premultiplied(int value, int alpha)
{
    return int(std::lround(value * alpha / 255.0));
}

// A min-is-white page stores the amount of ink, so associated alpha scales the ink: no ink is white.
Encoding grayWithAlpha(std::uint16_t alphaKind, bool minIsWhite = false)
{
    Encoding e = grayscale(8, minIsWhite);
    e.samplesPerPixel = 2;
    e.extraSamples = {alphaKind};
    for (int block = 0; block < 4; ++block) {
        const int alpha = kAlphas[block];
        const int shade = kShades[block];
        // Example, min-is-white with associated alpha, block 2: shade 160 gives ink 95, stored as
        // round(95 * 128 / 255) = 48, shown as overWhite(160, 128) = 207.
        const int value = minIsWhite ? 255 - shade : shade;
        const int stored = alphaKind == EXTRASAMPLE_ASSOCALPHA ? premultiplied(value, alpha) : value;
        e.stored[block] = {std::uint16_t(stored), std::uint16_t(alpha)};
        e.shown[block] = gray(overWhite(shade, alpha));
    }
    return e;
}

// The blocks use the last four entries, so an index is never mistaken for a small number.
Encoding palette(int bits)
{
    Encoding e;
    e.bitsPerSample = bits;
    e.photometric = PHOTOMETRIC_PALETTE;
    e.components = 3;
    const int entries = 1 << bits;
    // Unused entries are mid gray; multiplying by 257 maps 8-bit values onto the 16-bit range
    // exactly (255 * 257 = 65535).
    e.colourMap.assign(std::size_t(entries) * 3, 128 * 257);
    for (int block = 0; block < 4; ++block) {
        // Blocks use entries 12 to 15 at 4 bits and 252 to 255 at 8 bits.
        const int index = entries - 4 + block;
        const Rgb c = kColours[block];
        e.colourMap[index] = std::uint16_t(c.red * 257);
        e.colourMap[entries + index] = std::uint16_t(c.green * 257);
        e.colourMap[2 * entries + index] = std::uint16_t(c.blue * 257);
        e.stored[block] = {std::uint16_t(index)};
        e.shown[block] = c;
    }
    return e;
}

Encoding rgb(int bits)
{
    Encoding e;
    e.samplesPerPixel = 3;
    e.bitsPerSample = bits;
    e.photometric = PHOTOMETRIC_RGB;
    e.components = 3;
    for (int block = 0; block < 4; ++block) {
        const Rgb c = kColours[block];
        // At 16 bits, 200 becomes round(200 * 65535 / 255) = 51400; the expected colour stays the
        // 8-bit kColours value.
        e.stored[block] = {std::uint16_t(toBits(c.red, bits)), std::uint16_t(toBits(c.green, bits)),
                           std::uint16_t(toBits(c.blue, bits))};
        e.shown[block] = c;
    }
    return e;
}

Encoding rgbWithAlpha(std::uint16_t alphaKind)
{
    Encoding e = rgb(8);
    e.samplesPerPixel = 4;
    e.extraSamples = {alphaKind};
    for (int block = 0; block < 4; ++block) {
        const int alpha = kAlphas[block];
        const Rgb c = kColours[block];
        auto stored = [&](int colour) {
            return std::uint16_t(alphaKind == EXTRASAMPLE_ASSOCALPHA ? std::lround(colour * alpha / 255.0) : colour);
        };
        e.stored[block] = {stored(c.red), stored(c.green), stored(c.blue), std::uint16_t(alpha)};
        e.shown[block] = {overWhite(c.red, alpha), overWhite(c.green, alpha), overWhite(c.blue, alpha)};
    }
    return e;
}

// Cyan, magenta, yellow and black inks; the last block uses black ink as well.
const std::array<std::array<int, 4>, 4> kInks = {{{55, 225, 225, 0}, {225, 95, 215, 0}, {215, 195, 65, 0}, {0, 20, 180, 40}}};

Encoding cmyk(int bits)
{
    Encoding e;
    e.samplesPerPixel = 4;
    e.bitsPerSample = bits;
    e.photometric = PHOTOMETRIC_SEPARATED;
    e.components = 3;
    const auto &inks = kInks;
    for (int block = 0; block < 4; ++block) {
        const auto &ink = inks[block];
        // Plain CMYK-to-RGB with truncating integer division. Example, block 3 (0, 20, 180, 40):
        // red 215, green 215 * 235 / 255 = 198, blue 215 * 75 / 255 = 63.
        auto channel = [&](int colourInk) { return (255 - ink[3]) * (255 - colourInk) / 255; };
        for (const int value : ink)
            e.stored[block].push_back(std::uint16_t(toBits(value, bits)));
        // The expected colour comes from the 8-bit inks even when the page stores 16-bit samples.
        e.shown[block] = {channel(ink[0]), channel(ink[1]), channel(ink[2])};
    }
    return e;
}

// The inks drawn over white with each block's alpha; associated alpha has scaled the inks.
Encoding cmykWithAlpha(std::uint16_t alphaKind)
{
    Encoding e = cmyk(8);
    e.samplesPerPixel = 5;
    e.extraSamples = {alphaKind};
    for (int block = 0; block < 4; ++block) {
        const int alpha = kAlphas[block];
        // cmyk(8)'s samples are rebuilt from the raw 8-bit inks so associated alpha can scale
        // them, then alpha becomes the fifth sample.
        e.stored[block].clear();
        for (const int ink : kInks[block])
            e.stored[block].push_back(std::uint16_t(alphaKind == EXTRASAMPLE_ASSOCALPHA ? premultiplied(ink, alpha) : ink));
        e.stored[block].push_back(std::uint16_t(alpha));
        // The plain CMYK colour from cmyk(8), then composited over white with the block's alpha.
        const Rgb c = e.shown[block];
        e.shown[block] = {overWhite(c.red, alpha), overWhite(c.green, alpha), overWhite(c.blue, alpha)};
    }
    return e;
}

// A palette page with an alpha sample; with associated alpha each block's map entry holds its
// colour already scaled by the block's alpha.
Encoding paletteWithAlpha(std::uint16_t alphaKind)
{
    Encoding e = palette(8);
    e.samplesPerPixel = 2;
    e.extraSamples = {alphaKind};
    const int entries = 256;
    for (int block = 0; block < 4; ++block) {
        const int alpha = kAlphas[block];
        const int index = entries - 4 + block;
        const Rgb c = kColours[block];
        // With unassociated alpha, palette(8)'s plain colours stay in the map and the alpha sample
        // alone carries the transparency.
        if (alphaKind == EXTRASAMPLE_ASSOCALPHA) {
            e.colourMap[index] = std::uint16_t(premultiplied(c.red, alpha) * 257);
            e.colourMap[entries + index] = std::uint16_t(premultiplied(c.green, alpha) * 257);
            e.colourMap[2 * entries + index] = std::uint16_t(premultiplied(c.blue, alpha) * 257);
        }
        e.stored[block] = {std::uint16_t(index), std::uint16_t(alpha)};
        e.shown[block] = {overWhite(c.red, alpha), overWhite(c.green, alpha), overWhite(c.blue, alpha)};
    }
    return e;
}

// Uncompressed YCbCr with the standard coefficients; libtiff's own RGBA reader decodes it.
Encoding ycbcr()
{
    // Keeps rgb(8)'s sample count, components and expected colours; only the stored samples become
    // Y, Cb and Cr.
    Encoding e = rgb(8);
    e.photometric = PHOTOMETRIC_YCBCR;
    for (int block = 0; block < 4; ++block) {
        const Rgb c = kColours[block];
        const double y = 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
        const double cb = (c.blue - y) / 1.772 + 128;
        const double cr = (c.red - y) / 1.402 + 128;
        // Example, block 0 (200, 30, 30): Y = 80.83 gives 81, Cb = (30 - 80.83) / 1.772 + 128
        // gives 99, Cr = (200 - 80.83) / 1.402 + 128 gives 213.
        e.stored[block] = {std::uint16_t(std::lround(y)), std::uint16_t(std::lround(cb)), std::uint16_t(std::lround(cr))};
    }
    return e;
}

// Stored row r, column c of a page with the given Orientation holds upright pixel (x, y).
void uprightOf(int orientation, int r, int c, int *x, int *y)
{
    // Orientations 5 to 8 swap rows and columns. Example, orientation 6: stored row 0, column 0 is
    // upright (69, 0), so the first stored row runs down the upright picture's right edge.
    switch (orientation) {
    case 2: *x = kWidth - 1 - c; *y = r; break;
    case 3: *x = kWidth - 1 - c; *y = kHeight - 1 - r; break;
    case 4: *x = c; *y = kHeight - 1 - r; break;
    case 5: *x = r; *y = c; break;
    case 6: *x = kWidth - 1 - r; *y = c; break;
    case 7: *x = kWidth - 1 - r; *y = kHeight - 1 - c; break;
    case 8: *x = r; *y = kHeight - 1 - c; break;
    // Orientation 1, and any value outside 2 to 8, stores the picture as it stands.
    default: *x = c; *y = r; break;
    }
}

// Sets how a page is stored beyond its samples: compression, planes, tiles.
using Adjust = std::function<void(StoredPage &)>;

StoredPage paint(const Encoding &e, const Adjust &adjust, int orientation)
{
    // A transposed page is stored 46 wide and 70 high.
    const bool transposed = orientation >= 5;
    StoredPage page;
    page.width = transposed ? kHeight : kWidth;
    page.height = transposed ? kWidth : kHeight;
    page.samplesPerPixel = e.samplesPerPixel;
    page.bitsPerSample = e.bitsPerSample;
    page.photometric = e.photometric;
    page.orientation = std::uint16_t(orientation);
    page.extraSamples = e.extraSamples;
    page.colourMap = e.colourMap;
    page.resolutionX = kDefaultDpiX;
    page.resolutionY = kDefaultDpiY;
    for (int r = 0; r < int(page.height); ++r) {
        for (int c = 0; c < int(page.width); ++c) {
            int x = 0;
            int y = 0;
            uprightOf(orientation, r, c, &x, &y);
            const std::vector<std::uint16_t> &samples = e.stored[blockAt(x, y)];
            // Samples are appended pixel by pixel, row by row, so here they are always
            // interleaved; an Adjust only sets how the page is stored.
            page.samples.insert(page.samples.end(), samples.begin(), samples.end());
        }
    }
    // Runs once the samples are in place.
    if (adjust)
        adjust(page);
    return page;
}

// A one-page layout of the picture.
Layout layout(std::string name, const Encoding &e, const Adjust &adjust = {}, int orientation = 1)
{
    Layout l;
    l.name = std::move(name);
    l.pages.push_back(paint(e, adjust, orientation));
    const bool transposed = orientation >= 5;
    ExpectedJpeg &x = l.expected;
    // The expected size is always the upright 70 x 46, so the converter must apply the orientation
    // itself.
    x.width = kWidth;
    x.height = kHeight;
    x.components = e.components;
    x.densityUnit = 1;
    // A transposed page's output swaps the stored densities, giving 100 x 200.
    x.densityX = int(transposed ? kDefaultDpiY : kDefaultDpiX);
    x.densityY = int(transposed ? kDefaultDpiX : kDefaultDpiY);
    // Read after the Adjust has run, so a page it switched to JPEG compression gets the wider
    // tolerance for its two lossy codings.
    x.tolerance = l.pages.front().compression == COMPRESSION_JPEG ? kTwiceJpegTolerance : kJpegTolerance;
    for (int block = 0; block < 4; ++block) {
        // Probes sit at block centres: x = 17 or 52, y = 11 or 34, so block 1 is probed at (52,
        // 11).
        const int px = (block % 2 == 0 ? 1 : 3) * kWidth / 4;
        const int py = (block < 2 ? 1 : 3) * kHeight / 4;
        const Rgb c = e.shown[block];
        x.probes.push_back({px, py, c.red, c.green, c.blue});
    }
    return l;
}

Adjust compressed(std::uint16_t compression, std::uint32_t group3Options = 0)
{
    // Captures by value, since the returned function runs after this call has returned.
    return [=](StoredPage &p) {
        p.compression = compression;
        p.group3Options = group3Options;
    };
}

// Changes only the first page's stored resolution and the expected density, leaving samples and
// probes as they are.
Layout withDensity(Layout l, float x, float y, std::uint16_t unit, int densityUnit, int densityX, int densityY)
{
    StoredPage &page = l.pages.front();
    page.resolutionX = x;
    page.resolutionY = y;
    page.resolutionUnit = unit;
    l.expected.densityUnit = densityUnit;
    l.expected.densityX = densityX;
    l.expected.densityY = densityY;
    return l;
}

std::vector<Layout> buildLayouts()
{
    std::vector<Layout> all;
    all.push_back(layout("bilevel-raw-minisblack", bilevel(false)));
    all.push_back(layout("bilevel-raw-miniswhite", bilevel(true)));
    all.push_back(layout("bilevel-packbits", bilevel(true), compressed(COMPRESSION_PACKBITS)));
    all.push_back(layout("bilevel-g3-1d", bilevel(true), compressed(COMPRESSION_CCITTFAX3)));
    all.push_back(layout("bilevel-g3-2d", bilevel(true), compressed(COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING)));
    all.push_back(layout("bilevel-g4", bilevel(true), compressed(COMPRESSION_CCITTFAX4)));
    all.push_back(layout("bilevel-g4-minisblack", bilevel(false), compressed(COMPRESSION_CCITTFAX4)));
    all.push_back(layout("gray2", grayscale(2, false)));
    all.push_back(layout("gray4", grayscale(4, false)));
    all.push_back(layout("gray4-miniswhite", grayscale(4, true)));
    all.push_back(layout("gray8", grayscale(8, false)));
    all.push_back(layout("gray8-miniswhite", grayscale(8, true)));
    all.push_back(layout("gray8-lzw-predictor", grayscale(8, false), [](StoredPage &p) {
        p.compression = COMPRESSION_LZW;
        p.predictor = PREDICTOR_HORIZONTAL;
    }));
    all.push_back(layout("gray12", grayscale(12, false)));
    all.push_back(layout("gray16", grayscale(16, false)));
    all.push_back(layout("gray16-deflate", grayscale(16, false), compressed(COMPRESSION_ADOBE_DEFLATE)));
    all.push_back(layout("gray8-alpha-unassociated", grayWithAlpha(EXTRASAMPLE_UNASSALPHA)));
    all.push_back(layout("gray8-alpha-associated-planar", grayWithAlpha(EXTRASAMPLE_ASSOCALPHA),
                         [](StoredPage &p) { p.separatePlanes = true; }));
    all.push_back(layout("gray8-miniswhite-alpha-unassociated", grayWithAlpha(EXTRASAMPLE_UNASSALPHA, true)));
    all.push_back(layout("gray8-miniswhite-alpha-associated", grayWithAlpha(EXTRASAMPLE_ASSOCALPHA, true)));
    all.push_back(layout("palette8", palette(8)));
    all.push_back(layout("palette8-alpha-unassociated", paletteWithAlpha(EXTRASAMPLE_UNASSALPHA)));
    all.push_back(layout("palette8-alpha-associated", paletteWithAlpha(EXTRASAMPLE_ASSOCALPHA)));
    all.push_back(layout("palette4", palette(4)));
    all.push_back(layout("rgb8", rgb(8)));
    all.push_back(layout("rgb8-deflate", rgb(8), compressed(COMPRESSION_ADOBE_DEFLATE)));
    all.push_back(layout("rgb16", rgb(16)));
    all.push_back(layout("rgba8-associated", rgbWithAlpha(EXTRASAMPLE_ASSOCALPHA)));
    all.push_back(layout("rgba8-unassociated", rgbWithAlpha(EXTRASAMPLE_UNASSALPHA)));
    all.push_back(layout("cmyk8", cmyk(8)));
    all.push_back(layout("cmyk16", cmyk(16)));
    all.push_back(layout("cmyk8-alpha-unassociated", cmykWithAlpha(EXTRASAMPLE_UNASSALPHA)));
    all.push_back(layout("cmyk8-alpha-associated", cmykWithAlpha(EXTRASAMPLE_ASSOCALPHA)));
    all.push_back(layout("rgb8-planar", rgb(8), [](StoredPage &p) { p.separatePlanes = true; }));
    all.push_back(layout("rgb16-planar", rgb(16), [](StoredPage &p) { p.separatePlanes = true; }));
    all.push_back(layout("gray8-tiled", grayscale(8, false), [](StoredPage &p) { p.tiled = true; }));
    all.push_back(layout("bilevel-tiled", bilevel(true), [](StoredPage &p) { p.tiled = true; }));
    all.push_back(layout("rgb8-tiled", rgb(8), [](StoredPage &p) { p.tiled = true; }));
    all.push_back(layout("cmyk8-tiled-planar", cmyk(8), [](StoredPage &p) {
        p.tiled = true;
        p.separatePlanes = true;
    }));
    // The samples stay rgb(8)'s RGB values while the page is marked YCbCr and JPEG-compressed; the
    // expected colours are the plain block colours.
    all.push_back(layout("ycbcr-jpeg", rgb(8), [](StoredPage &p) {
        p.photometric = PHOTOMETRIC_YCBCR;
        p.compression = COMPRESSION_JPEG;
        p.jpegFromRgb = true;
    }));
    all.push_back(layout("ycbcr-jpeg-tiled", rgb(8), [](StoredPage &p) {
        p.photometric = PHOTOMETRIC_YCBCR;
        p.compression = COMPRESSION_JPEG;
        p.jpegFromRgb = true;
        p.tiled = true;
    }));
    all.push_back(layout("gray8-jpeg", grayscale(8, false), compressed(COMPRESSION_JPEG)));
    all.push_back(layout("ycbcr-raw", ycbcr(), [](StoredPage &p) { p.ycbcrFull = true; }));

    // Indexed by orientation - 1, in TIFF's order from 1 to 8.
    const char *orientationNames[8] = {"top-left", "top-right", "bottom-right", "bottom-left",
                                       "left-top", "right-top", "right-bottom", "left-bottom"};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        all.push_back(layout("orientation" + std::to_string(orientation) + "-" + orientationNames[orientation - 1],
                             rgb(8), {}, orientation));
    }
    // A compressed bilevel page turned on its side must also swap its fax density.
    all.push_back(layout("orientation6-bilevel-g4", bilevel(true), compressed(COMPRESSION_CCITTFAX4), 6));

    // 80 x 40 pixels per centimetre become 203 x 102 per inch, as 80 * 2.54 = 203.2 and 40 * 2.54
    // = 101.6.
    all.push_back(withDensity(layout("density-centimetres", grayscale(8, false)), 80, 40, RESUNIT_CENTIMETER, 1, 203, 102));
    // Without a unit, the values pass through as a 2:1 aspect ratio with density unit 0.
    all.push_back(withDensity(layout("density-no-unit", grayscale(8, false)), 2, 1, RESUNIT_NONE, 0, 2, 1));
    // A zero resolution is expected to come out as a 1:1 aspect ratio with unit 0.
    all.push_back(withDensity(layout("density-none", grayscale(8, false)), 0, 0, RESUNIT_INCH, 0, 1, 1));

    // Only the first page is converted; the later ones differ in size and colour kind, so a
    // converter that read another page would show it.
    Layout multipage = layout("multipage-3", grayscale(8, false), compressed(COMPRESSION_LZW));
    // The second page is bilevel G4 stored in orientation 6; the third is RGB in orientation 5.
    multipage.pages.push_back(paint(bilevel(true), compressed(COMPRESSION_CCITTFAX4), 6));
    multipage.pages.push_back(paint(rgb(8), {}, 5));
    all.push_back(std::move(multipage));
    return all;
}

} // namespace

const std::vector<Layout> &layouts()
{
    // Built on the first call only; later calls return the same list.
    static const std::vector<Layout> all = buildLayouts();
    return all;
}

bool writeAllLayouts(const std::string &folder, std::string *error)
{
    // Stops at the first failure, leaving files already written in place and the error as
    // writeTiff reported it.
    for (const Layout &l : layouts()) {
        // Each layout's file is named after it, with ".tif", directly inside the folder.
        if (!writeTiff((std::filesystem::path(folder) / (l.name + ".tif")).string(), l.pages, error))
            return false;
    }
    return true;
}

} // namespace kestrune::tiffgen
