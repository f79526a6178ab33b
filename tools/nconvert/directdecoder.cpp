#include "directdecoder.h"

#include "converterror.h"
#include "rowsink.h"
#include "tiffdiagnostics.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace kestrune::nconvert {

namespace {

// The bit reader loads three bytes at a time, so buffers carry a little slack after their end.
constexpr std::size_t kSlack = 4;

std::vector<std::uint8_t> allocate(std::uint64_t bytes)
{
    if (bytes == 0 || bytes > kMaxBufferBytes)
        throw ConvertError("the strip or tile layout of the image is not usable");
    return std::vector<std::uint8_t>(static_cast<std::size_t>(bytes) + kSlack);
}

std::uint64_t rowBits(const PageLayout &layout, int samplesInPlane)
{
    return std::uint64_t(layout.width) * samplesInPlane * layout.bitsPerSample;
}

// Where the samples of one stored row lie: a start per sample, and the distance in bits from one
// pixel to the next (shared by all samples).
struct RowView
{
    std::array<const std::uint8_t *, kMaxSamplesPerPixel> base{};
    std::array<std::uint64_t, kMaxSamplesPerPixel> firstBit{};
    std::uint64_t stepBits = 0;
};

RowView contiguousRow(const PageLayout &layout, const std::uint8_t *row)
{
    RowView view;
    for (int s = 0; s < layout.samplesPerPixel; ++s) {
        view.base[s] = row;
        view.firstBit[s] = std::uint64_t(s) * layout.bitsPerSample;
    }
    view.stepBits = std::uint64_t(layout.samplesPerPixel) * layout.bitsPerSample;
    return view;
}

std::uint8_t overWhite(unsigned colour, unsigned alpha, bool associated)
{
    if (associated)
        return static_cast<std::uint8_t>(std::min(255u, colour + 255u - alpha));
    return static_cast<std::uint8_t>((colour * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Turns one stored row of raw samples into 8-bit gray or RGB.
class RowConverter
{
public:
    RowConverter(TIFF *tif, const PageLayout &layout)
        : m_layout(layout)
        , m_raw(std::size_t(layout.width) * layout.samplesPerPixel)
    {
        const unsigned maxValue = (1u << layout.bitsPerSample) - 1;
        m_scale.resize(std::size_t(maxValue) + 1);
        for (unsigned v = 0; v <= maxValue; ++v)
            m_scale[v] = static_cast<std::uint8_t>((v * 255u + maxValue / 2) / maxValue);
        if (layout.model == ColourModel::Palette)
            readPalette(tif);
        if (layout.model == ColourModel::GrayInverted) {
            for (auto &value : m_scale)
                value = static_cast<std::uint8_t>(255 - value);
        }
        if (isPlainGray() && layout.bitsPerSample == 1) {
            for (unsigned byte = 0; byte < 256; ++byte) {
                for (int bit = 0; bit < 8; ++bit)
                    m_bilevel[byte][bit] = m_scale[(byte >> (7 - bit)) & 1];
            }
        }
    }

    void convert(const RowView &view, std::uint8_t *out)
    {
        const std::uint32_t width = m_layout.width;
        if (isPlainGray() && m_layout.bitsPerSample == 1) {
            const std::uint8_t *in = view.base[0];
            const std::uint32_t wholeBytes = width / 8;
            for (std::uint32_t i = 0; i < wholeBytes; ++i, out += 8)
                std::memcpy(out, m_bilevel[in[i]].data(), 8);
            for (std::uint32_t x = wholeBytes * 8; x < width; ++x)
                *out++ = m_bilevel[in[wholeBytes]][x % 8];
            return;
        }
        if (isPlainGray() && m_layout.bitsPerSample == 8) {
            const std::uint8_t *in = view.base[0];
            for (std::uint32_t x = 0; x < width; ++x)
                out[x] = m_scale[in[x]];
            return;
        }

        for (int s = 0; s < m_layout.samplesPerPixel; ++s)
            extract(view, s, &m_raw[std::size_t(s) * width]);
        const std::uint16_t *c0 = m_raw.data();
        const std::uint16_t *c1 = c0 + width;
        const std::uint16_t *c2 = c1 + width;
        const std::uint16_t *c3 = c2 + width;
        const std::uint16_t *alpha = m_layout.alphaSample >= 0 ? c0 + std::size_t(m_layout.alphaSample) * width : nullptr;
        const bool associated = m_layout.alphaAssociated;

        switch (m_layout.model) {
        case ColourModel::Gray:
            for (std::uint32_t x = 0; x < width; ++x) {
                const unsigned g = m_scale[c0[x]];
                out[x] = alpha ? overWhite(g, m_scale[alpha[x]], associated) : static_cast<std::uint8_t>(g);
            }
            break;
        case ColourModel::GrayInverted:
            // The table already inverts, so alpha is applied to the amount of ink (255 - value).
            for (std::uint32_t x = 0; x < width; ++x) {
                unsigned g = m_scale[c0[x]];
                if (alpha && !associated)
                    g = 255u - ((255u - g) * m_scale[alpha[x]] + 127u) / 255u;
                out[x] = static_cast<std::uint8_t>(g);
            }
            break;
        case ColourModel::Palette:
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint16_t i = c0[x];
                unsigned rgb[3] = {m_paletteRed[i], m_paletteGreen[i], m_paletteBlue[i]};
                for (unsigned k = 0; k < 3; ++k)
                    *out++ = alpha ? overWhite(rgb[k], m_scale[alpha[x]], associated) : static_cast<std::uint8_t>(rgb[k]);
            }
            break;
        case ColourModel::Rgb:
            for (std::uint32_t x = 0; x < width; ++x) {
                unsigned rgb[3] = {m_scale[c0[x]], m_scale[c1[x]], m_scale[c2[x]]};
                for (unsigned k = 0; k < 3; ++k)
                    *out++ = alpha ? overWhite(rgb[k], m_scale[alpha[x]], associated) : static_cast<std::uint8_t>(rgb[k]);
            }
            break;
        case ColourModel::Cmyk:
            // The same plain ink model as libtiff's own reader, so both paths agree.
            for (std::uint32_t x = 0; x < width; ++x) {
                const unsigned k = 255u - m_scale[c3[x]];
                unsigned rgb[3] = {k * (255u - m_scale[c0[x]]) / 255u, k * (255u - m_scale[c1[x]]) / 255u,
                                   k * (255u - m_scale[c2[x]]) / 255u};
                for (unsigned j = 0; j < 3; ++j)
                    *out++ = alpha ? overWhite(rgb[j], m_scale[alpha[x]], false) : static_cast<std::uint8_t>(rgb[j]);
            }
            break;
        case ColourModel::Other:
            break;
        }
    }

private:
    bool isPlainGray() const
    {
        return (m_layout.model == ColourModel::Gray || m_layout.model == ColourModel::GrayInverted)
            && m_layout.samplesPerPixel == 1;
    }

    void extract(const RowView &view, int sample, std::uint16_t *out) const
    {
        const std::uint8_t *base = view.base[sample];
        const std::uint64_t first = view.firstBit[sample];
        const std::uint64_t step = view.stepBits;
        const std::uint32_t width = m_layout.width;
        const int bits = m_layout.bitsPerSample;
        if (bits == 8) {
            const std::uint8_t *p = base + first / 8;
            for (std::uint32_t x = 0; x < width; ++x)
                out[x] = p[x * (step / 8)];
        } else if (bits == 16) {
            // libtiff has already swapped 16-bit samples into the machine's byte order.
            const std::uint8_t *p = base + first / 8;
            for (std::uint32_t x = 0; x < width; ++x)
                std::memcpy(&out[x], p + x * (step / 8), 2);
        } else {
            const unsigned mask = (1u << bits) - 1;
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint64_t bit = first + x * step;
                const std::uint8_t *p = base + bit / 8;
                const unsigned word = unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2];
                out[x] = static_cast<std::uint16_t>((word >> (24 - bits - bit % 8)) & mask);
            }
        }
    }

    void readPalette(TIFF *tif)
    {
        std::uint16_t *red = nullptr;
        std::uint16_t *green = nullptr;
        std::uint16_t *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue))
            throw ConvertError("the palette image has no colour map");
        const std::size_t entries = m_scale.size();
        // Some old writers stored 8-bit values in the 16-bit colour map; libtiff's reader accepts them too.
        bool eightBit = true;
        for (std::size_t i = 0; i < entries && eightBit; ++i)
            eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
        auto convert = [eightBit](std::uint16_t v) {
            return static_cast<std::uint8_t>(eightBit ? v : (unsigned(v) * 255u + 32767u) / 65535u);
        };
        for (std::size_t i = 0; i < entries; ++i) {
            m_paletteRed.push_back(convert(red[i]));
            m_paletteGreen.push_back(convert(green[i]));
            m_paletteBlue.push_back(convert(blue[i]));
        }
    }

    const PageLayout &m_layout;
    std::vector<std::uint16_t> m_raw;
    std::vector<std::uint8_t> m_scale;
    std::vector<std::uint8_t> m_paletteRed;
    std::vector<std::uint8_t> m_paletteGreen;
    std::vector<std::uint8_t> m_paletteBlue;
    std::array<std::array<std::uint8_t, 8>, 256> m_bilevel{};
};

// Contiguous strips, read a scanline at a time so that a page stored as one huge strip never
// needs more than a row of decoded data.
template<typename Emit>
void readScanlines(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics, Emit emit)
{
    const std::uint64_t lineBytes = TIFFScanlineSize64(tif);
    diagnostics.check("cannot read the image layout");
    if (lineBytes * 8 < rowBits(layout, layout.samplesPerPixel))
        throw ConvertError("the strip layout of the image is not usable");
    std::vector<std::uint8_t> line = allocate(lineBytes);
    for (std::uint32_t row = 0; row < layout.height; ++row) {
        if (TIFFReadScanline(tif, line.data(), row, 0) < 0)
            diagnostics.fail("cannot decode row " + std::to_string(row));
        diagnostics.check("cannot decode row " + std::to_string(row));
        emit(contiguousRow(layout, line.data()));
    }
}

// Separate planes in strips: one strip of each plane makes a band.
template<typename Emit>
void readPlaneStrips(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics, Emit emit)
{
    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, layout.height);
    const std::uint32_t stripsPerPlane = (layout.height - 1) / rowsPerStrip + 1;
    if (TIFFNumberOfStrips(tif) < std::uint64_t(stripsPerPlane) * layout.samplesPerPixel)
        throw ConvertError("the image has fewer strips than its planes need");
    const std::uint64_t planeRowBytes = (rowBits(layout, 1) + 7) / 8;
    std::vector<std::vector<std::uint8_t>> planes;
    for (int s = 0; s < layout.samplesPerPixel; ++s)
        planes.push_back(allocate(planeRowBytes * rowsPerStrip));

    for (std::uint32_t band = 0; band < stripsPerPlane; ++band) {
        const std::uint32_t firstRow = band * rowsPerStrip;
        const std::uint32_t rows = std::min(rowsPerStrip, layout.height - firstRow);
        const std::string what = "cannot decode rows " + std::to_string(firstRow) + " to "
                               + std::to_string(firstRow + rows - 1);
        for (int s = 0; s < layout.samplesPerPixel; ++s) {
            const tmsize_t wanted = static_cast<tmsize_t>(planeRowBytes * rows);
            const tmsize_t got = TIFFReadEncodedStrip(tif, s * stripsPerPlane + band, planes[s].data(), wanted);
            if (got < wanted)
                diagnostics.fail(what);
            diagnostics.check(what);
        }
        for (std::uint32_t i = 0; i < rows; ++i) {
            RowView view;
            for (int s = 0; s < layout.samplesPerPixel; ++s)
                view.base[s] = planes[s].data() + i * planeRowBytes;
            view.stepBits = layout.bitsPerSample;
            emit(view);
        }
    }
}

// Tiles, contiguous or in planes: a row of tiles makes a band.
template<typename Emit>
void readTiles(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics, Emit emit)
{
    std::uint32_t tileWidth = 0;
    std::uint32_t tileLength = 0;
    if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength)
        || tileWidth == 0 || tileLength == 0) {
        diagnostics.fail("the tile size is missing");
    }
    const int planeCount = layout.separatePlanes ? layout.samplesPerPixel : 1;
    const int samplesInPlane = layout.separatePlanes ? 1 : layout.samplesPerPixel;
    const std::uint64_t tileRowBytes = TIFFTileRowSize64(tif);
    const std::uint64_t tileBytes = TIFFTileSize64(tif);
    diagnostics.check("cannot read the image layout");
    // Tile rows are laid side by side, so each must hold exactly its pixels for the bit offsets to run on.
    if (tileRowBytes * 8 != std::uint64_t(tileWidth) * samplesInPlane * layout.bitsPerSample
        || tileBytes < tileRowBytes * tileLength) {
        throw ConvertError("the tile layout of the image is not usable");
    }
    const std::uint32_t tilesAcross = (layout.width - 1) / tileWidth + 1;
    const std::uint64_t bandStride = tileRowBytes * tilesAcross;
    const std::uint32_t bandRows = std::min(tileLength, layout.height);
    std::vector<std::uint8_t> tile = allocate(tileBytes);
    std::vector<std::vector<std::uint8_t>> bands;
    for (int p = 0; p < planeCount; ++p)
        bands.push_back(allocate(bandStride * bandRows));

    for (std::uint32_t top = 0; top < layout.height; top += tileLength) {
        const std::uint32_t rows = std::min(tileLength, layout.height - top);
        for (int p = 0; p < planeCount; ++p) {
            for (std::uint32_t t = 0; t < tilesAcross; ++t) {
                const std::string what = "cannot decode the tile at " + std::to_string(t * tileWidth) + ", "
                                       + std::to_string(top);
                if (TIFFReadTile(tif, tile.data(), t * tileWidth, top, 0, static_cast<std::uint16_t>(p)) < 0)
                    diagnostics.fail(what);
                diagnostics.check(what);
                for (std::uint32_t i = 0; i < rows; ++i)
                    std::memcpy(bands[p].data() + i * bandStride + t * tileRowBytes, tile.data() + i * tileRowBytes,
                                tileRowBytes);
            }
        }
        for (std::uint32_t i = 0; i < rows; ++i) {
            if (layout.separatePlanes) {
                RowView view;
                for (int s = 0; s < layout.samplesPerPixel; ++s)
                    view.base[s] = bands[s].data() + i * bandStride;
                view.stepBits = layout.bitsPerSample;
                emit(view);
            } else {
                emit(contiguousRow(layout, bands[0].data() + i * bandStride));
            }
        }
    }
}

} // namespace

void readDirect(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics, RowSink &sink)
{
    RowConverter converter(tif, layout);
    std::vector<std::uint8_t> out(std::size_t(layout.width) * layout.outputComponents());
    auto emit = [&](const RowView &view) {
        converter.convert(view, out.data());
        sink.putRow(out.data());
    };
    if (layout.tiled)
        readTiles(tif, layout, diagnostics, emit);
    else if (layout.separatePlanes)
        readPlaneStrips(tif, layout, diagnostics, emit);
    else
        readScanlines(tif, layout, diagnostics, emit);
}

} // namespace kestrune::nconvert
