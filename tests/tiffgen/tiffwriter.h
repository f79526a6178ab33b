#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::tiffgen {

// One page exactly as it is to be stored: its samples in stored order and the tags that describe
// them. Samples are given one value per sample (up to 16 bits); the writer packs them.
struct StoredPage
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int samplesPerPixel = 1;
    int bitsPerSample = 8;
    // Row by row, pixel by pixel, sample by sample, whatever the planar layout on disk.
    std::vector<std::uint16_t> samples;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t group3Options = 0;
    std::uint16_t predictor = PREDICTOR_NONE;
    bool separatePlanes = false;
    bool tiled = false;
    // Rows in each strip; 0 for the writer's default of 16.
    std::uint32_t rowsPerStrip = 0;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    std::vector<std::uint16_t> extraSamples;
    // Red, green and blue tables one after another, 1 << bitsPerSample entries each.
    std::vector<std::uint16_t> colourMap;
    // Set for new-style JPEG in YCbCr: `samples` hold RGB and libjpeg converts them.
    bool jpegFromRgb = false;
    // Set for uncompressed YCbCr: no chroma subsampling, samples hold Y, Cb, Cr.
    bool ycbcrFull = false;
    float resolutionX = 0; // 0: no resolution tags
    float resolutionY = 0;
    std::uint16_t resolutionUnit = RESUNIT_INCH;
    // An embedded ICC profile; none when empty.
    std::vector<std::uint8_t> iccProfile;
};

// Writes the pages into one TIFF file; on failure returns false and says why in `error`.
bool writeTiff(const std::string &path, const std::vector<StoredPage> &pages, std::string *error);

} // namespace kestrune::tiffgen
