#include "rgbadecoder.h"

#include "colourtransform.h"
#include "memorybudget.h"
#include "rowsink.h"
#include "tiffdiagnostics.h"

#include <tiffio.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kestrune::nconvert {

namespace {

// A band bigger than this (a page stored as one huge strip) is read in slices instead;
// libtiff then decodes the strip again for each slice, slower but bounded in memory.
constexpr std::uint64_t kMaxBandBytes = std::uint64_t(256) << 20;

class RgbaImage
{
public:
    RgbaImage(TIFF *tif, const TiffDiagnostics &diagnostics)
    {
        char reason[1024] = "";
        if (!TIFFRGBAImageBegin(&m_image, tif, 1, reason))
            diagnostics.fail(std::string("this kind of image is not supported: ") + reason);
    }
    ~RgbaImage() { TIFFRGBAImageEnd(&m_image); }
    RgbaImage(const RgbaImage &) = delete;
    RgbaImage &operator=(const RgbaImage &) = delete;

    TIFFRGBAImage *operator->() { return &m_image; }
    TIFFRGBAImage *get() { return &m_image; }

private:
    TIFFRGBAImage m_image{};
};

// libtiff's RGBA pixels carry premultiplied alpha, so white shows through as 255 - alpha.
std::uint8_t overWhite(std::uint32_t colour, std::uint32_t alpha)
{
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, colour + 255 - alpha));
}

// libtiff's RGBA reader decodes whole tiles, and strips up to the last row asked for, into buffers
// of its own (one per plane); they count towards the page's memory like ours.
std::uint64_t libtiffPlaneBufferBytes(TIFF *tif, const PageLayout &layout)
{
    if (layout.tiled)
        return TIFFTileSize64(tif);
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    return TIFFScanlineSize64(tif) * std::clamp<std::uint32_t>(rowsPerStrip, 1, layout.height);
}

// Sends the band's rows through the colour profile, each colour divided by its alpha first, and
// back to premultiplied pixels, so they are laid over white as before.
void manageColours(const ColourTransform &colour, std::uint32_t *pixels, std::uint32_t count,
                   std::vector<std::uint16_t> &in, std::vector<std::uint8_t> &out)
{
    in.resize(std::size_t(count) * 3);
    out.resize(std::size_t(count) * 3);
    for (std::uint32_t x = 0; x < count; ++x) {
        const std::uint32_t pixel = pixels[x];
        const std::uint32_t alpha = TIFFGetA(pixel);
        const std::uint32_t rgb[3] = {TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel)};
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t level = alpha == 0 ? 0 : std::min<std::uint32_t>(65535, rgb[c] * 255 * 257 / alpha);
            in[std::size_t(x) * 3 + c] = static_cast<std::uint16_t>(level);
        }
    }
    colour.apply(in.data(), out.data(), count);
    for (std::uint32_t x = 0; x < count; ++x) {
        const std::uint32_t alpha = TIFFGetA(pixels[x]);
        auto premultiply = [&](int c) { return (std::uint32_t(out[std::size_t(x) * 3 + c]) * alpha + 127) / 255; };
        pixels[x] = premultiply(0) | premultiply(1) << 8 | premultiply(2) << 16 | alpha << 24;
    }
}

} // namespace

void readRgba(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics, MemoryBudget &budget,
              RowSink &sink, const ColourTransform *colour)
{
    RgbaImage image(tif, diagnostics);
    // Asking for the file's own orientation keeps the stored order; the orienter turns the page.
    image->req_orientation = image->orientation;

    std::uint32_t bandRows = 0;
    if (layout.tiled)
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &bandRows);
    else
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &bandRows);
    const std::uint64_t rowBytes = std::uint64_t(layout.width) * 4;
    const std::uint64_t maxRows = std::max<std::uint64_t>(1, kMaxBandBytes / rowBytes);
    bandRows = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(bandRows, 1, std::min<std::uint64_t>(maxRows, layout.height)));

    budget.reserve(libtiffPlaneBufferBytes(tif, layout), layout.separatePlanes ? layout.samplesPerPixel : 1);
    diagnostics.check("cannot read the image layout");
    budget.reserve(rowBytes * bandRows + std::uint64_t(layout.width) * layout.outputComponents());
    if (colour)
        budget.reserve(std::uint64_t(layout.width) * 9);
    std::vector<std::uint16_t> managedIn;
    std::vector<std::uint8_t> managedOut;
    std::vector<std::uint32_t> raster(std::size_t(layout.width) * bandRows);
    std::vector<std::uint8_t> out(std::size_t(layout.width) * layout.outputComponents());
    const bool gray = layout.grayOutput();
    for (std::uint32_t top = 0; top < layout.height; top += bandRows) {
        const std::uint32_t rows = std::min(bandRows, layout.height - top);
        const std::string what = "cannot decode rows " + std::to_string(top) + " to " + std::to_string(top + rows - 1);
        image->row_offset = static_cast<int>(top);
        image->col_offset = 0;
        if (!TIFFRGBAImageGet(image.get(), raster.data(), layout.width, rows))
            diagnostics.fail(what);
        diagnostics.check(what);
        for (std::uint32_t i = 0; i < rows; ++i) {
            std::uint32_t *pixel = raster.data() + std::size_t(i) * layout.width;
            if (colour)
                manageColours(*colour, pixel, layout.width, managedIn, managedOut);
            std::uint8_t *o = out.data();
            for (std::uint32_t x = 0; x < layout.width; ++x, ++pixel) {
                const std::uint32_t alpha = TIFFGetA(*pixel);
                *o++ = overWhite(TIFFGetR(*pixel), alpha);
                if (!gray) {
                    *o++ = overWhite(TIFFGetG(*pixel), alpha);
                    *o++ = overWhite(TIFFGetB(*pixel), alpha);
                }
            }
            sink.putRow(out.data());
        }
    }
}

} // namespace kestrune::nconvert
