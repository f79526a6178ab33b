#pragma once

namespace kestrune {

// The window's layout is designed in twips; on screen 15 twips make one pixel.
inline constexpr int TwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    return twips / TwipsPerPixel;
}

} // namespace kestrune
