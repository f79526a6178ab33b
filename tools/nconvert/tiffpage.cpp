/*
 * Opens one page (directory) of a TIFF file and reads its tags into a layout, orientation, density
 * and resolution. It then picks a decoding path and a colour transform and hands the page's rows
 * to a sink. The constructor opens through TiffDiagnostics, seeks the directory, and reads the
 * layout, the density and the colour profile in that order, checking libtiff's errors in between.
 * readLayout sets m_direct, which chooses the decoder in readRows, and readColourProfile depends
 * on both m_direct and the layout, so it must run after readLayout. open() can be called again for
 * more handles on the same page.
 */
#include "tiffpage.h"

#include "converterror.h"
#include "directdecoder.h"
#include "memorybudget.h"
#include "rgbadecoder.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace kestrune::nconvert {

namespace {

std::uint16_t densityValue(double value)
{
    return static_cast<std::uint16_t>(std::clamp(std::lround(value), 1L, 65535L));
}

// %g drops trailing zeros: 300 prints as "300", 0.5 as "0.5".
std::string shortNumber(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return text;
}

} // namespace

TiffPage::TiffPage(const char *path, std::uint32_t directory, DirectoryHint hint)
    : m_path(path), m_directory(directory), m_hint(hint)
{
    // open() seeks to the page and throws on failure; from here m_tif owns the handle.
    m_tif.reset(open());
    // Taken right after the seek, so it is this page's directory.
    m_directoryOffset = TIFFCurrentDirOffset(m_tif.get());
    // libtiff opens some damaged directories after reporting an error; such a page is not trusted.
    m_diagnostics.check("the image directory is damaged");
    // Copied before readDensity and readColourProfile add their own warnings, so the ignored tag
    // values come first.
    m_warnings = m_diagnostics.ignoredValues();
    readLayout();
    readDensity();
    // Catches errors libtiff reported while readLayout and readDensity fetched tags.
    m_diagnostics.check("the image directory is damaged");
    readColourProfile();
}

// Every handle on the file reports to the one diagnostics object and decodes JPEG the same way.
TIFF *TiffPage::open()
{
    // With a hint, the header-only open spares libtiff reading the first directory.
    TIFF *tif = m_diagnostics.open(m_path.c_str(), usesHint());
    if (!seek(tif)) {
        TIFFClose(tif);
        // The number shown counts from 1: directory 2 is "page 3". A libtiff error, when one was
        // reported, is thrown in preference to "no page".
        const std::string page = "page " + std::to_string(std::uint64_t(m_directory) + 1);
        m_diagnostics.check(page + "'s directory cannot be read");
        throw ConvertError("the file has no " + page);
    }
    // Later handles get the JPEG colour mode here; the first handle gets it in readLayout, since
    // m_jpegAsRgb is still false when the constructor opens it.
    if (m_jpegAsRgb)
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    return tif;
}

// Moves tif to this page's directory: from the hinted directory when there is one on the way,
// else from the first.
bool TiffPage::usesHint() const
{
    // Index 0 or offset 0 adds nothing, and a hint past the page cannot be walked back from. Hint
    // index 2 serves directory 5 but not directory 1.
    return m_hint.offset != 0 && m_hint.index != 0 && m_hint.index <= m_directory;
}

bool TiffPage::seek(TIFF *tif) const
{
    // Directory 0 is current after a full open; others are counted from the first by
    // TIFFSetDirectory.
    if (!usesHint())
        return m_directory == 0 || TIFFSetDirectory(tif, m_directory) != 0;
    // Jumps to the hinted directory by its offset, then reads forward m_directory - index
    // directories: three for hint 2 and directory 5.
    if (!TIFFSetSubDirectory(tif, m_hint.offset))
        return false;
    for (std::uint32_t at = m_hint.index; at < m_directory; ++at) {
        if (!TIFFReadDirectory(tif))
            return false;
    }
    return true;
}

void TiffPage::Closer::operator()(TIFF *tif) const
{
    TIFFClose(tif);
}

void TiffPage::readLayout()
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!TIFFGetField(m_tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(m_tif.get(), TIFFTAG_IMAGELENGTH, &height))
        m_diagnostics.fail("the image size is missing");
    if (width == 0 || height == 0)
        throw ConvertError("the image has no pixels");
    // Refused before any decoding buffer exists, so a forged size cannot exhaust memory.
    if (std::uint64_t(width) * height > kMaxPixels) {
        throw ConvertError("the image is " + std::to_string(width) + " x " + std::to_string(height)
                           + " pixels, more than the limit of " + std::to_string(kMaxPixels) + " pixels");
    }

    // Starting values for the tags read below with TIFFGetFieldDefaulted.
    std::uint16_t samples = 1;
    std::uint16_t bits = 1;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t photometric = 0;
    std::uint16_t inkSet = INKSET_CMYK;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::uint16_t extraCount = 0;
    std::uint16_t *extraTypes = nullptr;
    TIFFGetFieldDefaulted(m_tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(m_tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(m_tif.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(m_tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(m_tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(m_tif.get(), TIFFTAG_INKSET, &inkSet);
    TIFFGetFieldDefaulted(m_tif.get(), TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(m_tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    // Photometric has no default, so a page without it fails with libtiff's reason, if any.
    if (!TIFFGetField(m_tif.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        m_diagnostics.fail("the colour interpretation is missing");
    m_photometric = photometric;
    // Keeps sample indices inside the kMaxSamplesPerPixel-sized arrays of RowView.
    if (samples < 1 || samples > kMaxSamplesPerPixel) {
        throw ConvertError("the image has " + std::to_string(samples) + " samples per pixel, more than the "
                           + std::to_string(kMaxSamplesPerPixel) + " supported");
    }
    if (bits < 1 || bits > 64)
        throw ConvertError("the image has " + std::to_string(bits) + " bits per sample");

    // An orientation outside 1..8 is read as 1, top-left.
    m_orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    m_layout.width = width;
    m_layout.height = height;
    m_layout.bitsPerSample = bits;
    m_layout.samplesPerPixel = samples;
    // Separate planes matter only when there is more than one sample.
    m_layout.separatePlanes = planar == PLANARCONFIG_SEPARATE && samples > 1;
    m_layout.tiled = TIFFIsTiled(m_tif.get());

    // libjpeg turns YCbCr into RGB itself when asked, which also undoes any chroma subsampling.
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
        m_jpegAsRgb = true;
        TIFFSetField(m_tif.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
        m_layout.model = ColourModel::Gray;
        m_layout.colourChannels = 1;
        break;
    case PHOTOMETRIC_MINISWHITE:
        m_layout.model = ColourModel::GrayInverted;
        m_layout.colourChannels = 1;
        break;
    case PHOTOMETRIC_RGB:
        m_layout.model = ColourModel::Rgb;
        m_layout.colourChannels = 3;
        break;
    case PHOTOMETRIC_PALETTE:
        m_layout.model = ColourModel::Palette;
        m_layout.colourChannels = 1;
        break;
    case PHOTOMETRIC_CIELAB:
        // Lab of other depths, and separated pages that are not CMYK with four colour samples,
        // keep the layout's default model.
        if (bits == 8 || bits == 16) {
            m_layout.model = ColourModel::Lab;
            m_layout.colourChannels = 3;
        }
        break;
    case PHOTOMETRIC_SEPARATED:
        // 5 samples with 1 extra leave 4 colour samples.
        if (inkSet == INKSET_CMYK && samples - extraCount == 4) {
            m_layout.model = ColourModel::Cmyk;
            m_layout.colourChannels = 4;
        }
        break;
    default:
        break;
    }
    // A page with fewer samples than its model needs, such as RGB with one sample, becomes Other
    // and leaves the direct path.
    if (m_layout.colourChannels > samples)
        m_layout.model = ColourModel::Other;

    for (int i = 0; i < extraCount && extraTypes; ++i) {
        // With 5 samples and 2 extras, the extras are samples 3 and 4; the first alpha among them
        // is taken.
        const int sample = samples - extraCount + i;
        if (sample >= m_layout.colourChannels
            && (extraTypes[i] == EXTRASAMPLE_ASSOCALPHA || extraTypes[i] == EXTRASAMPLE_UNASSALPHA)) {
            m_layout.alphaSample = sample;
            m_layout.alphaAssociated = extraTypes[i] == EXTRASAMPLE_ASSOCALPHA;
            break;
        }
    }
    // An RGB page with a fourth sample and no description of it: libtiff and most writers take it as alpha.
    if (m_layout.model == ColourModel::Rgb && samples == 4 && extraCount == 0) {
        m_layout.alphaSample = 3;
        m_layout.alphaAssociated = true;
    }

    const bool integerSamples = sampleFormat == SAMPLEFORMAT_UINT || sampleFormat == SAMPLEFORMAT_VOID;
    // Unsigned or untyped integer samples up to 16 bits with a known model are decoded directly.
    m_direct = integerSamples && bits <= 16 && m_layout.model != ColourModel::Other;
    if (m_direct)
        return;
    if (sampleFormat == SAMPLEFORMAT_IEEEFP) {
        // Floating-point samples are accepted only for gray or RGB at 32 or 64 bits, and then also
        // go direct.
        if ((bits != 32 && bits != 64) || !(m_layout.grayOutput() || m_layout.model == ColourModel::Rgb)) {
            throw ConvertError("the image has " + std::to_string(bits)
                               + "-bit floating-point samples; only gray and RGB images of 32 or 64 bits are supported");
        }
        m_direct = true;
        m_layout.floatSamples = true;
        readFloatRange();
        return;
    }
    if (sampleFormat == SAMPLEFORMAT_INT)
        throw ConvertError("images with signed integer samples are not supported");
    // The remaining pages go to libtiff's RGBA reader, only if libtiff accepts them; it writes its
    // reason into this 1024-byte buffer.
    char reason[1024] = "";
    if (!TIFFRGBAImageOK(m_tif.get(), reason))
        throw ConvertError(std::string("this kind of image is not supported: ") + reason);
}

// The range the file states for its samples; without one, the decoder measures the page itself.
void TiffPage::readFloatRange()
{
    double low = 0;
    double high = 0;
    // Both values must be present and finite, with low below high; otherwise floatRangeKnown stays
    // false.
    if (TIFFGetField(m_tif.get(), TIFFTAG_SMINSAMPLEVALUE, &low) && TIFFGetField(m_tif.get(), TIFFTAG_SMAXSAMPLEVALUE, &high)
        && std::isfinite(low) && std::isfinite(high) && low < high) {
        m_layout.floatRangeKnown = true;
        m_layout.floatLow = low;
        m_layout.floatHigh = high;
    }
}

// A page's embedded profile (ICC) makes its colours sRGB. Bilevel pages stay black and white; a
// profile that cannot serve the page is left aside with a warning, and the page converts as if it
// had none.
void TiffPage::readColourProfile()
{
    // Lab values name colours themselves: LittleCMS takes them to sRGB, white to white.
    if (m_layout.model == ColourModel::Lab) {
        // Lab pages take this transform and never their embedded profile.
        m_colour = ColourTransform::fromLab();
        return;
    }
    std::uint32_t size = 0;
    void *data = nullptr;
    // A missing or empty profile, or a bilevel page, leaves m_colour empty.
    if (!TIFFGetField(m_tif.get(), TIFFTAG_ICCPROFILE, &size, &data) || size == 0 || !data || isBilevel())
        return;
    ColourModel model = m_layout.model;
    // libtiff's RGBA reader hands over RGB, which an RGB profile describes for YCbCr pages too.
    if (!m_direct)
        model = m_photometric == PHOTOMETRIC_RGB || m_photometric == PHOTOMETRIC_YCBCR ? ColourModel::Rgb : ColourModel::Other;
    std::string problem;
    m_colour = ColourTransform::make(data, size, model, &problem);
    // make returns no transform and fills problem when the profile cannot serve the page.
    if (!m_colour)
        m_warnings.push_back("the embedded colour profile is not used (" + problem + "); colours are converted without it");
}

bool TiffPage::isBilevel() const
{
    return m_direct && m_layout.grayOutput() && m_layout.bitsPerSample == 1 && m_layout.samplesPerPixel == 1
        && !m_layout.floatSamples;
}

bool TiffPage::readBlackWhitePaletteAsGray()
{
    // Pages other than one-bit palette pages keep their model; the answer is whether they are
    // bilevel already.
    if (!m_direct || m_layout.model != ColourModel::Palette || m_layout.bitsPerSample != 1
        || m_layout.samplesPerPixel != 1) {
        return isBilevel();
    }
    std::uint16_t *red = nullptr;
    std::uint16_t *green = nullptr;
    std::uint16_t *blue = nullptr;
    // Without a colour map the page stays a palette page.
    if (!TIFFGetField(m_tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue))
        return false;
    // Colour maps hold 16-bit values; some old writers stored 8-bit ones.
    auto level = [&](int i) -> int {
        // An entry is 0 for black, 1 for white and -1 for anything else; (255, 255, 255) from an
        // 8-bit map counts as white.
        if (red[i] != green[i] || red[i] != blue[i])
            return -1;
        if (red[i] == 0)
            return 0;
        return red[i] == 65535 || red[i] == 255 ? 1 : -1;
    };
    const int first = level(0);
    const int second = level(1);
    // One entry must be black and the other white: a map of white then black gives GrayInverted.
    if (first < 0 || second < 0 || first == second)
        return false;
    m_layout.model = first == 0 ? ColourModel::Gray : ColourModel::GrayInverted;
    return true;
}

void TiffPage::readDensity()
{
    float x = 0;
    float y = 0;
    // Without both values, the resolution stays absent and the density stays unit 0 at 1:1.
    if (!TIFFGetField(m_tif.get(), TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(m_tif.get(), TIFFTAG_YRESOLUTION, &y))
        return;
    if (!std::isfinite(x) || !std::isfinite(y) || x <= 0 || y <= 0) {
        // A value libtiff left aside has been told already.
        if (m_diagnostics.ignoredTag("XResolution") || m_diagnostics.ignoredTag("YResolution"))
            return;
        m_warnings.push_back("the resolution " + shortNumber(x) + " x " + shortNumber(y) + " is not a size: the page is read without a resolution, as TIFF's default says");
        return;
    }
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(m_tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    double scale = 1.0;
    // A scale of 2.54 turns per centimetre into per inch: 118.11 per cm becomes 300 dpi.
    if (unit == RESUNIT_CENTIMETER)
        scale = 2.54;
    m_resolution.present = true;
    m_resolution.perMetre = unit != RESUNIT_NONE;
    // Both units end as per metre: 300 per inch and 118.11 per cm each give about 11811. Without a
    // unit, the raw values stand as a ratio.
    const double perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : 1 / 0.0254;
    m_resolution.x = m_resolution.perMetre ? x * perMetre : x;
    m_resolution.y = m_resolution.perMetre ? y * perMetre : y;
    // Inches and centimetres both give density unit 1, since x and y are scaled to per inch;
    // without a unit, the raw values form a ratio.
    m_density.unit = unit == RESUNIT_NONE ? 0 : 1;
    m_density.x = densityValue(x * scale);
    m_density.y = densityValue(y * scale);
}

void TiffPage::readRows(MemoryBudget &budget, RowSink &sink)
{
    // The transform's memory is reserved before either decoder allocates its buffers.
    if (m_colour)
        budget.reserve(ColourTransform::kBytesNeeded);
    // The direct decoder is given a way to open more handles at this page; the RGBA reader uses
    // only the one handle.
    if (m_direct)
        readDirect(m_tif.get(), [this] { return open(); }, m_layout, m_diagnostics, budget, sink, m_colour.get());
    else
        readRgba(m_tif.get(), m_layout, m_diagnostics, budget, sink, m_colour.get());
}

} // namespace kestrune::nconvert
