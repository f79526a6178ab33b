#pragma once

#include <cstdint>

namespace kestrune::nconvert {

// The largest page converted; bigger ones are refused before anything is allocated.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 30;
// More samples than colour plus a few extra channels is a damaged or hostile file.
inline constexpr int kMaxSamplesPerPixel = 8;

// Lab: CIE L*a*b* of 8 or 16 bits, L* unsigned, a* and b* signed (two's complement).
enum class ColourModel { Gray, GrayInverted, Rgb, Palette, Cmyk, Lab, Other };

// How the first page's samples are stored, as far as the decoders need to know.
struct PageLayout
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitsPerSample = 0;
    int samplesPerPixel = 0;
    bool separatePlanes = false;
    bool tiled = false;
    ColourModel model = ColourModel::Other;
    int colourChannels = 0;
    int alphaSample = -1; // index of the alpha sample, -1 without alpha
    bool alphaAssociated = false;
    // IEEE floating-point samples (32 or 64 bits), mapped to 8 bits over [floatLow, floatHigh].
    bool floatSamples = false;
    bool floatRangeKnown = false;
    double floatLow = 0;
    double floatHigh = 1;

    bool grayOutput() const { return model == ColourModel::Gray || model == ColourModel::GrayInverted; }
    int outputComponents() const { return grayOutput() ? 1 : 3; }
};

} // namespace kestrune::nconvert
