#pragma once

#include <cstdint>
#include <vector>

// ICC profiles written with LittleCMS for pages whose colours must be managed.
namespace kestrune::tiffgen {

// A CMYK printing press: inks of real, impure colours with dot gain on a slightly tinted paper,
// so its colours lie far from the plain CMYK formula.
std::vector<std::uint8_t> pressCmykProfile();
// RGB on ProPhoto's primaries and a 1.8 gamma: saturated colours far outside sRGB.
std::vector<std::uint8_t> wideGamutRgbProfile();
// Gray with a linear tone curve: mid-tones far lighter than on sRGB's curve.
std::vector<std::uint8_t> linearGrayProfile();

} // namespace kestrune::tiffgen
