#pragma once

#include "tiffpage.h"

#include <cstdint>
#include <filesystem>

typedef struct tiff TIFF;

namespace kestrune::nconvert {

// Writes a page stored as new-style JPEG (8-bit gray or YCbCr, no alpha) to `output` without
// decoding it: its strips or tiles are joined and turned as `orientation` asks in the DCT
// coefficient domain, coded again with Huffman tables made for the picture, and given a JFIF
// header with `density` (as stored; swapped here when the orientation turns the page). No pixel
// changes on the way.
// Returns false and writes nothing when the data cannot stand as such a file without loss (another
// colour layout, differing tables, an orientation that would drop a partial block row, data libjpeg
// rejects, more memory than `maxPageBytes`); the page is then decoded and encoded afresh.
// Throws ConvertError when the output cannot be written.
bool writeKeptJpeg(TIFF *tif, int orientation, const Density &density, const std::filesystem::path &output,
                   std::uint64_t maxPageBytes);

} // namespace kestrune::nconvert
