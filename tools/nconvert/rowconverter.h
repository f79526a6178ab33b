#pragma once

#include "colourtransform.h"
#include "pagelayout.h"
#include "rowview.h"

#include <array>
#include <cstdint>
#include <vector>

typedef struct tiff TIFF;

namespace kestrune::nconvert {

// Turns one stored row of raw samples into 8-bit gray or RGB.
class RowConverter
{
public:
    // Reads the colour map of palette pages; throws ConvertError when it is missing. With a
    // `colour` transform the colours are converted through the page's colour profile.
    RowConverter(TIFF *tif, const PageLayout &layout, const ColourTransform *colour = nullptr);

    // The memory a converter for `layout` holds, counted before it is made.
    static std::uint64_t bytesNeeded(const PageLayout &layout, bool managed);

    void convert(const RowView &view, std::uint8_t *out);

private:
    bool isPlainGray() const;
    void convertManaged(const std::uint16_t *alpha, std::uint8_t *out);
    void extract(const RowView &view, int sample, std::uint16_t *out) const;
    std::uint16_t floatLevel(double value) const;
    void readPalette(TIFF *tif);

    const PageLayout &m_layout;
    std::vector<std::uint16_t> m_raw;
    std::vector<std::uint8_t> m_scale;
    std::vector<std::uint8_t> m_alphaScale;
    const ColourTransform *m_colour = nullptr;
    // Profile-managed pages: full-range 16-bit levels of the stored values, pixels for the transform.
    std::vector<std::uint16_t> m_level16;
    std::vector<std::uint16_t> m_managedIn;
    std::vector<std::uint8_t> m_managedOut;
    std::vector<std::uint8_t> m_paletteRed;
    std::vector<std::uint8_t> m_paletteGreen;
    std::vector<std::uint8_t> m_paletteBlue;
    std::array<std::array<std::uint8_t, 8>, 256> m_bilevel{};
    double m_floatFactor = 0;
    std::uint16_t m_nanLevel = 0;
};

// Widens [low, high] by the finite colour samples of a row of floating-point samples.
void widenFloatRange(const PageLayout &layout, const RowView &view, double &low, double &high);

} // namespace kestrune::nconvert
