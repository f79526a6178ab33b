#pragma once

#include "bandreader.h"
#include "pagelayout.h"

typedef struct tiff TIFF;

namespace kestrune::nconvert {

class ColourTransform;
class MemoryBudget;
class RowSink;
class TiffDiagnostics;

// Decodes gray, palette, RGB and CMYK pages with integer samples of 1 to 16 bits, and gray and RGB
// pages with 32- or 64-bit floating-point samples, straight from libtiff's scanlines, strips or
// tiles, one band at a time. Bilevel and 8-bit gray take short cuts. With `colour` the colours go
// through the page's colour profile.
void readDirect(TIFF *tif, const TiffOpener &openAgain, const PageLayout &layout, const TiffDiagnostics &diagnostics,
                MemoryBudget &budget, RowSink &sink, const ColourTransform *colour = nullptr);

} // namespace kestrune::nconvert
