#pragma once

#include "rowsink.h"

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

namespace kestrune::nconvert {

struct PngShape
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // pHYs: written only when the page states a density; per metre, or an aspect ratio only.
    bool hasDensity = false;
    bool densityPerMetre = false;
    std::uint32_t densityX = 1;
    std::uint32_t densityY = 1;
    // With colours: a palette picture of bitDepth (1, 2, 4 or 8) bits per pixel, its rows holding
    // one index into the colours a byte. Without: 1-bit gray.
    std::vector<std::array<std::uint8_t, 3>> palette;
    int bitDepth = 1;
};

// Writes a 1-bit grayscale PNG into an open file, row by row, from 8-bit rows holding only 0 and
// 255, or a palette PNG from rows of indices; every pixel keeps its value exactly.
class PngWriter : public RowSink
{
public:
    PngWriter(std::FILE *out, const PngShape &shape);
    ~PngWriter() override;
    PngWriter(const PngWriter &) = delete;
    PngWriter &operator=(const PngWriter &) = delete;

    void putRow(const std::uint8_t *row) override;
    // Writes the end of the picture; every row must have been given.
    void finish();

private:
    [[noreturn]] void fail() const;
    static void onError(png_structp png, png_const_charp message);
    static void onWarning(png_structp png, png_const_charp message);

    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    std::uint32_t m_width;
    int m_bitDepth; // of a palette picture; 0 for 1-bit gray
    std::vector<std::uint8_t> m_packed;
    std::vector<png_color> m_colours; // of a palette picture
    char m_message[256] = "";
    int m_systemError = 0; // errno when libpng failed: its own text for a failed write does not say why
};

} // namespace kestrune::nconvert
