#pragma once

#include "pagelayout.h"

#include <array>
#include <cstdint>
#include <functional>

namespace kestrune::nconvert {

// Where the samples of one stored row lie: a start per sample, and the distance in bits from one
// pixel to the next (shared by all samples).
struct RowView
{
    std::array<const std::uint8_t *, kMaxSamplesPerPixel> base{};
    std::array<std::uint64_t, kMaxSamplesPerPixel> firstBit{};
    std::uint64_t stepBits = 0;
};

using RowCallback = std::function<void(const RowView &)>;

// The bit reader loads three bytes at a time, so row buffers carry a little slack after their end.
inline constexpr std::size_t kRowSlack = 4;

inline std::uint64_t rowBits(const PageLayout &layout, int samplesInPlane)
{
    return std::uint64_t(layout.width) * samplesInPlane * layout.bitsPerSample;
}

// A row whose samples are stored interleaved, pixel after pixel.
inline RowView contiguousRow(const PageLayout &layout, const std::uint8_t *row)
{
    RowView view;
    for (int s = 0; s < layout.samplesPerPixel; ++s) {
        view.base[s] = row;
        view.firstBit[s] = std::uint64_t(s) * layout.bitsPerSample;
    }
    view.stepBits = std::uint64_t(layout.samplesPerPixel) * layout.bitsPerSample;
    return view;
}

} // namespace kestrune::nconvert
