#pragma once

#include "pixelpicture.h"

#include <cstdint>
#include <vector>

// The two Windows picture containers that share one layout: an icon directory (type 1) or a
// cursor directory (type 2), whose entry carries the hotspot where an icon keeps planes and depth.
enum class IconFileType : uint16_t { Icon = 1, Cursor = 2 };

// Encodes PICTURE as a one-entry .ico or .cur file holding a 32-bit BMP image with its AND mask.
// The hotspot is written only for a cursor; an icon has none.
std::vector<uint8_t> encodeIconFile(const PixelPicture &picture, IconFileType type, int hotspotX = 0, int hotspotY = 0);
