#pragma once

#include "pagelayout.h"
#include "tiffdiagnostics.h"

#include <cstdint>
#include <memory>

typedef struct tiff TIFF;

namespace kestrune::nconvert {

class RowSink;

// JFIF pixel density: unit 1 is dots per inch, unit 0 gives only the aspect ratio.
struct Density
{
    int unit = 0;
    std::uint16_t x = 1;
    std::uint16_t y = 1;
};

// One page of a TIFF file, decoded into 8-bit gray or RGB rows in stored order.
class TiffPage
{
public:
    // Opens the file at its page with the 0-based index directory and checks the page; throws
    // ConvertError when it cannot be converted.
    explicit TiffPage(const char *path, std::uint32_t directory = 0);
    // libtiff keeps a pointer to m_diagnostics, so the object never moves.
    TiffPage(const TiffPage &) = delete;
    TiffPage &operator=(const TiffPage &) = delete;

    const PageLayout &layout() const { return m_layout; }
    int orientation() const { return m_orientation; }
    Density density() const { return m_density; }

    // Hands every stored row to the sink, top stored row first, decoding one band at a time.
    void readRows(RowSink &sink);

private:
    void readLayout();
    void readDensity();

    struct Closer
    {
        void operator()(TIFF *tif) const;
    };

    TiffDiagnostics m_diagnostics;
    // Owned here so that the file is closed even when the constructor refuses the page.
    std::unique_ptr<TIFF, Closer> m_tif;
    PageLayout m_layout;
    bool m_direct = false;
    int m_orientation = 1;
    Density m_density;
};

} // namespace kestrune::nconvert
