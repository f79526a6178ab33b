#include "rowconverter.h"

#include "converterror.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kestrune::nconvert {

namespace {

std::uint8_t overWhite(unsigned colour, unsigned alpha, bool associated)
{
    if (associated)
        return static_cast<std::uint8_t>(std::min(255u, colour + 255u - alpha));
    return static_cast<std::uint8_t>((colour * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// libtiff has already swapped floating-point samples into the machine's byte order.
double readFloat(const std::uint8_t *p, int bits)
{
    if (bits == 32) {
        float value = 0;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    double value = 0;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Floating-point samples are first mapped to 8-bit levels, then through the same tables as 8-bit pages.
int levelBits(const PageLayout &layout)
{
    return layout.floatSamples ? 8 : layout.bitsPerSample;
}

} // namespace

RowConverter::RowConverter(TIFF *tif, const PageLayout &layout, const ColourTransform *colour)
    : m_layout(layout)
    , m_raw(std::size_t(layout.width) * layout.samplesPerPixel)
    , m_colour(colour)
{
    const unsigned maxValue = (1u << levelBits(layout)) - 1;
    m_scale.resize(std::size_t(maxValue) + 1);
    for (unsigned v = 0; v <= maxValue; ++v)
        m_scale[v] = static_cast<std::uint8_t>((v * 255u + maxValue / 2) / maxValue);
    if (m_colour && layout.model != ColourModel::Palette) {
        m_level16.resize(std::size_t(maxValue) + 1);
        for (unsigned v = 0; v <= maxValue; ++v)
            m_level16[v] = static_cast<std::uint16_t>((std::uint64_t(v) * 65535u + maxValue / 2) / maxValue);
        m_managedIn.resize(std::size_t(layout.width) * m_colour->inputChannels());
        m_managedOut.resize(std::size_t(layout.width) * layout.outputComponents());
    }
    // Alpha always counts up from transparent, whichever way the colour samples run.
    if (layout.alphaSample >= 0)
        m_alphaScale = m_scale;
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
    if (layout.floatSamples) {
        m_floatFactor = 255.0 / (layout.floatHigh - layout.floatLow);
        // Not-a-number shows as black, which a min-is-white page stores as its highest level.
        m_nanLevel = layout.model == ColourModel::GrayInverted ? 255 : 0;
    }
}

std::uint64_t RowConverter::bytesNeeded(const PageLayout &layout, bool managed)
{
    std::uint64_t bytes = std::uint64_t(layout.width) * layout.samplesPerPixel * sizeof(std::uint16_t) + (1u << 16) * 5;
    if (managed)
        bytes += (1u << 16) * sizeof(std::uint16_t) + std::uint64_t(layout.width) * (4 * sizeof(std::uint16_t) + 3);
    return bytes;
}

bool RowConverter::isPlainGray() const
{
    return (m_layout.model == ColourModel::Gray || m_layout.model == ColourModel::GrayInverted)
        && m_layout.samplesPerPixel == 1 && !m_layout.floatSamples;
}

void RowConverter::convert(const RowView &view, std::uint8_t *out)
{
    const std::uint32_t width = m_layout.width;
    if (!m_level16.empty()) {
        for (int s = 0; s < m_layout.samplesPerPixel; ++s)
            extract(view, s, &m_raw[std::size_t(s) * width]);
        convertManaged(m_layout.alphaSample >= 0 ? &m_raw[std::size_t(m_layout.alphaSample) * width] : nullptr, out);
        return;
    }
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
    const std::uint8_t *alphaLevel = m_alphaScale.data();

    switch (m_layout.model) {
    case ColourModel::Gray:
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned g = m_scale[c0[x]];
            out[x] = alpha ? overWhite(g, alphaLevel[alpha[x]], associated) : static_cast<std::uint8_t>(g);
        }
        break;
    case ColourModel::GrayInverted:
        // The table already inverts, so alpha is applied to the amount of ink (255 - value).
        // Associated alpha has scaled the ink already, and no ink is white: it shows as stored.
        for (std::uint32_t x = 0; x < width; ++x) {
            unsigned g = m_scale[c0[x]];
            if (alpha && !associated)
                g = 255u - ((255u - g) * alphaLevel[alpha[x]] + 127u) / 255u;
            out[x] = static_cast<std::uint8_t>(g);
        }
        break;
    case ColourModel::Palette:
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint16_t i = c0[x];
            unsigned rgb[3] = {m_paletteRed[i], m_paletteGreen[i], m_paletteBlue[i]};
            for (unsigned k = 0; k < 3; ++k)
                *out++ = alpha ? overWhite(rgb[k], alphaLevel[alpha[x]], associated) : static_cast<std::uint8_t>(rgb[k]);
        }
        break;
    case ColourModel::Rgb:
        for (std::uint32_t x = 0; x < width; ++x) {
            unsigned rgb[3] = {m_scale[c0[x]], m_scale[c1[x]], m_scale[c2[x]]};
            for (unsigned k = 0; k < 3; ++k)
                *out++ = alpha ? overWhite(rgb[k], alphaLevel[alpha[x]], associated) : static_cast<std::uint8_t>(rgb[k]);
        }
        break;
    case ColourModel::Cmyk:
        // The same plain ink model as libtiff's own reader, so both paths agree. Associated inks
        // are divided by their alpha first: the ink model is not linear, so premultiplied inks
        // would come out too light, and the colour is drawn over white once, as for the other kinds.
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned a = alpha ? alphaLevel[alpha[x]] : 255u;
            auto ink = [&](const std::uint16_t *plane) {
                const unsigned stored = m_scale[plane[x]];
                if (!associated || a == 255u)
                    return stored;
                return a == 0 ? 0u : std::min(255u, (stored * 255u + a / 2) / a);
            };
            const unsigned k = 255u - ink(c3);
            unsigned rgb[3] = {k * (255u - ink(c0)) / 255u, k * (255u - ink(c1)) / 255u, k * (255u - ink(c2)) / 255u};
            for (unsigned j = 0; j < 3; ++j)
                *out++ = alpha ? overWhite(rgb[j], a, false) : static_cast<std::uint8_t>(rgb[j]);
        }
        break;
    case ColourModel::Lab: // always through its colour transform
    case ColourModel::Other:
        break;
    }
}

// The colour samples go through the profile as they would look without alpha (associated samples
// divided by it; a min-is-white page's ink turned into light), and the result is drawn over white.
void RowConverter::convertManaged(const std::uint16_t *alpha, std::uint8_t *out)
{
    const std::uint32_t width = m_layout.width;
    const int channels = m_colour->inputChannels();
    const bool associated = m_layout.alphaAssociated;
    const bool inverted = m_layout.model == ColourModel::GrayInverted;
    const bool lab = m_layout.model == ColourModel::Lab;
    // a* and b* are stored signed; LittleCMS wants them offset by half the range: flipping the
    // sign bit does that, and the shift fills 16 bits.
    const unsigned labSignBit = 1u << (m_layout.bitsPerSample - 1);
    const int labShift = 16 - m_layout.bitsPerSample;
    std::uint16_t *in = m_managedIn.data();
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t a = alpha ? m_level16[alpha[x]] : 65535u;
        for (int c = 0; c < channels; ++c) {
            const std::uint16_t raw = m_raw[std::size_t(c) * width + x];
            std::uint32_t level = lab && c > 0 ? ((raw ^ labSignBit) << labShift) : m_level16[raw];
            if (associated && a < 65535u)
                level = a == 0 ? 0 : std::min<std::uint32_t>(65535u, (level * 65535u + a / 2) / a);
            *in++ = static_cast<std::uint16_t>(inverted ? 65535u - level : level);
        }
    }
    m_colour->apply(m_managedIn.data(), alpha ? m_managedOut.data() : out, width);
    if (!alpha)
        return;
    const int components = m_layout.outputComponents();
    const std::uint8_t *managed = m_managedOut.data();
    for (std::uint32_t x = 0; x < width; ++x) {
        const unsigned a = m_alphaScale[alpha[x]];
        for (int c = 0; c < components; ++c)
            *out++ = overWhite(*managed++, a, false);
    }
}

std::uint16_t RowConverter::floatLevel(double value) const
{
    if (std::isnan(value))
        return m_nanLevel;
    const double level = std::clamp((value - m_layout.floatLow) * m_floatFactor, 0.0, 255.0);
    return static_cast<std::uint16_t>(std::lround(level));
}

void RowConverter::extract(const RowView &view, int sample, std::uint16_t *out) const
{
    const std::uint8_t *base = view.base[sample];
    const std::uint64_t first = view.firstBit[sample];
    const std::uint64_t step = view.stepBits;
    const std::uint32_t width = m_layout.width;
    const int bits = m_layout.bitsPerSample;
    if (m_layout.floatSamples) {
        const std::uint8_t *p = base + first / 8;
        for (std::uint32_t x = 0; x < width; ++x)
            out[x] = floatLevel(readFloat(p + x * (step / 8), bits));
    } else if (bits == 8) {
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

void RowConverter::readPalette(TIFF *tif)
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
    if (m_colour) {
        // The colour map's entries are RGB in the page's profile: each goes through it once.
        std::vector<std::uint16_t> in;
        for (std::size_t i = 0; i < entries; ++i) {
            for (const std::uint16_t v : {red[i], green[i], blue[i]})
                in.push_back(eightBit ? static_cast<std::uint16_t>(v * 257u) : v);
        }
        std::vector<std::uint8_t> out(entries * 3);
        m_colour->apply(in.data(), out.data(), static_cast<std::uint32_t>(entries));
        for (std::size_t i = 0; i < entries; ++i) {
            m_paletteRed.push_back(out[3 * i]);
            m_paletteGreen.push_back(out[3 * i + 1]);
            m_paletteBlue.push_back(out[3 * i + 2]);
        }
        return;
    }
    for (std::size_t i = 0; i < entries; ++i) {
        m_paletteRed.push_back(convert(red[i]));
        m_paletteGreen.push_back(convert(green[i]));
        m_paletteBlue.push_back(convert(blue[i]));
    }
}

void widenFloatRange(const PageLayout &layout, const RowView &view, double &low, double &high)
{
    for (int s = 0; s < layout.colourChannels; ++s) {
        const std::uint8_t *p = view.base[s] + view.firstBit[s] / 8;
        for (std::uint32_t x = 0; x < layout.width; ++x) {
            const double value = readFloat(p + x * (view.stepBits / 8), layout.bitsPerSample);
            if (std::isfinite(value)) {
                low = std::min(low, value);
                high = std::max(high, value);
            }
        }
    }
}

} // namespace kestrune::nconvert
