#pragma once

#include "pagelayout.h"

typedef struct tiff TIFF;

namespace kestrune::nconvert {

class ColourTransform;
class MemoryBudget;
class RowSink;
class TiffDiagnostics;

// Decodes any other page libtiff's RGBA reader understands (old-style JPEG, YCbCr, CIE Lab, ...),
// one strip or tile row at a time, with alpha laid over white. With `colour` (an RGB profile) the
// colours go through the page's colour profile.
void readRgba(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics, MemoryBudget &budget,
              RowSink &sink, const ColourTransform *colour = nullptr);

} // namespace kestrune::nconvert
