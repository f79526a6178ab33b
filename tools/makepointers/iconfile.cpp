#include "iconfile.h"

#include <stdexcept>

namespace {

constexpr uint32_t DirectorySize = 6;
constexpr uint32_t EntrySize = 16;
constexpr uint32_t InfoHeaderSize = 40;

void put16(std::vector<uint8_t> &out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t value)
{
    put16(out, value & 0xffff);
    put16(out, value >> 16);
}

} // namespace

std::vector<uint8_t> encodeIconFile(const PixelPicture &picture, IconFileType type, int hotspotX, int hotspotY)
{
    const int width = picture.width();
    const int height = picture.height();
    // The directory stores 1..255 directly and 256 as 0; nothing larger fits.
    if (width < 1 || height < 1 || width > 256 || height > 256)
        throw std::invalid_argument("an icon or cursor picture is 1 to 256 pixels on each side");
    if (type == IconFileType::Cursor && (hotspotX < 0 || hotspotY < 0 || hotspotX >= width || hotspotY >= height))
        throw std::invalid_argument("the hotspot lies outside the cursor picture");

    // Each mask row is one bit per pixel, padded to whole 32-bit words as every BMP row is.
    const uint32_t maskRowBytes = ((uint32_t(width) + 31) / 32) * 4;
    const uint32_t colourBytes = uint32_t(width) * height * 4;
    const uint32_t imageBytes = InfoHeaderSize + colourBytes + maskRowBytes * height;

    std::vector<uint8_t> out;
    out.reserve(DirectorySize + EntrySize + imageBytes);

    put16(out, 0);
    put16(out, uint16_t(type));
    put16(out, 1);

    out.push_back(uint8_t(width & 0xff));
    out.push_back(uint8_t(height & 0xff));
    out.push_back(0); // no palette
    out.push_back(0);
    if (type == IconFileType::Cursor) {
        put16(out, uint32_t(hotspotX));
        put16(out, uint32_t(hotspotY));
    } else {
        put16(out, 1);  // planes
        put16(out, 32); // bits per pixel
    }
    put32(out, imageBytes);
    put32(out, DirectorySize + EntrySize);

    // The BMP height counts the colour image and the mask stacked on each other.
    put32(out, InfoHeaderSize);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height) * 2);
    put16(out, 1);
    put16(out, 32);
    put32(out, 0); // uncompressed
    put32(out, colourBytes + maskRowBytes * height);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);

    // Rows run bottom-up, pixels as blue, green, red, alpha.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const PixelPicture::Pixel &p = picture.at(x, y);
            out.push_back(p.blue);
            out.push_back(p.green);
            out.push_back(p.red);
            out.push_back(p.alpha);
        }
    }
    // The AND mask marks transparent pixels, for readers that ignore the alpha channel.
    for (int y = height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskRowBytes, 0);
        for (int x = 0; x < width; ++x) {
            if (picture.at(x, y).alpha == 0)
                row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}
