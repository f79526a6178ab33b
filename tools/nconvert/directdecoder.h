#pragma once

#include "pagelayout.h"

typedef struct tiff TIFF;

namespace kestrune::nconvert {

class RowSink;
class TiffDiagnostics;

// Decodes gray, palette, RGB and CMYK pages with integer samples of 1 to 16 bits straight from
// libtiff's scanlines, strips or tiles, one band at a time. Bilevel and 8-bit gray take short cuts.
void readDirect(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics, RowSink &sink);

} // namespace kestrune::nconvert
