#pragma once

#include "pagelayout.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kestrune::nconvert {

// Converts a page's colours from its embedded ICC profile to sRGB (gray pages to gray on sRGB's
// tone curve), with the relative colorimetric intent and black point compensation, a row at a time.
class ColourTransform
{
public:
    ~ColourTransform();
    ColourTransform(const ColourTransform &) = delete;
    ColourTransform &operator=(const ColourTransform &) = delete;

    // The transform for a page of `model` from the profile's bytes; null when the profile cannot
    // be used for the page, with the reason in `problem`.
    static std::unique_ptr<ColourTransform> make(const void *profile, std::uint32_t size, ColourModel model,
                                                 std::string *problem);

    // The transform from CIE L*a*b* (D50, LittleCMS's 16-bit encoding: a* and b* offset by 32768)
    // to sRGB, with the relative colorimetric intent and black point compensation.
    static std::unique_ptr<ColourTransform> fromLab();

    // The memory a transform may hold (its lookup tables), counted before it is made.
    static constexpr std::uint64_t kBytesNeeded = std::uint64_t(4) << 20;

    // The colour channels the input pixels carry: 1 gray, 3 RGB, 4 CMYK.
    int inputChannels() const { return m_inputChannels; }
    // `count` pixels of interleaved 16-bit colour samples (full range) into 8-bit gray or RGB.
    void apply(const std::uint16_t *in, std::uint8_t *out, std::uint32_t count) const;

private:
    ColourTransform(void *transform, int inputChannels);

    void *m_transform;
    int m_inputChannels;
};

} // namespace kestrune::nconvert
