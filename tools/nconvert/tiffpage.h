#pragma once

#include "colourtransform.h"
#include "pagelayout.h"
#include "tiffdiagnostics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace kestrune::nconvert {

class MemoryBudget;
class RowSink;

// JFIF pixel density: unit 1 is dots per inch, unit 0 gives only the aspect ratio.
struct Density
{
    int unit = 0;
    std::uint16_t x = 1;
    std::uint16_t y = 1;
};

// The page's resolution as stated in the file: per metre, or only the ratio of the two values
// when the file gives no unit. Absent when the file gives no usable resolution.
struct Resolution
{
    bool present = false;
    bool perMetre = false;
    double x = 0;
    double y = 0;
};

// A page whose directory offset is known: reading a later page starts there instead of walking
// every directory from the first, so the pages of a long file cost the same each.
struct DirectoryHint
{
    std::uint32_t index = 0; // 0-based page index
    std::uint64_t offset = 0; // 0 when nothing is known
};

// One page of a TIFF file, decoded into 8-bit gray or RGB rows in stored order.
class TiffPage
{
public:
    // Opens the file at the page with the 0-based index `directory` and checks it; throws
    // ConvertError when it cannot be converted. A hint for the same or an earlier page shortens
    // the way there.
    explicit TiffPage(const char *path, std::uint32_t directory = 0, DirectoryHint hint = {});
    // libtiff keeps a pointer to m_diagnostics, so the object never moves.
    TiffPage(const TiffPage &) = delete;
    TiffPage &operator=(const TiffPage &) = delete;

    const PageLayout &layout() const { return m_layout; }
    int orientation() const { return m_orientation; }
    Density density() const { return m_density; }
    const Resolution &resolution() const { return m_resolution; }
    // Where this page's directory lies in the file: the hint for a later page.
    std::uint64_t directoryOffset() const { return m_directoryOffset; }

    // One bit per pixel, black and white, decoded into 8-bit gray rows of only 0 and 255.
    bool isBilevel() const;
    // Reads a one-bit palette page whose two colours are black and white as a bilevel gray page;
    // returns whether the page is bilevel now.
    bool readBlackWhitePaletteAsGray();

    // The open file at this page, for reading its compressed data as it is stored.
    TIFF *tiff() const { return m_tif.get(); }
    // The page's colours pass through its embedded profile.
    bool convertsColours() const { return m_colour != nullptr; }

    // What was ignored on the way, one line each (an unusable colour profile).
    const std::vector<std::string> &warnings() const { return m_warnings; }

    // Hands every stored row to the sink, top stored row first, decoding one band at a time.
    // The decoding buffers are counted in `budget` before they are allocated.
    void readRows(MemoryBudget &budget, RowSink &sink);

private:
    TIFF *open();
    bool usesHint() const;
    bool seek(TIFF *tif) const;
    void readLayout();
    void readDensity();
    void readFloatRange();
    void readColourProfile();

    struct Closer
    {
        void operator()(TIFF *tif) const;
    };

    std::string m_path;
    std::uint32_t m_directory = 0;
    DirectoryHint m_hint;
    std::uint64_t m_directoryOffset = 0;
    bool m_jpegAsRgb = false;
    TiffDiagnostics m_diagnostics;
    // Owned here so that the file is closed even when the constructor refuses the page.
    std::unique_ptr<TIFF, Closer> m_tif;
    PageLayout m_layout;
    bool m_direct = false;
    int m_orientation = 1;
    Density m_density;
    Resolution m_resolution;
    std::uint16_t m_photometric = 0;
    std::unique_ptr<ColourTransform> m_colour;
    std::vector<std::string> m_warnings;
};

} // namespace kestrune::nconvert
