#pragma once

#include "pagelayout.h"
#include "rowview.h"

#include <functional>
#include <memory>

typedef struct tiff TIFF;

namespace kestrune::nconvert {

class MemoryBudget;
class TiffDiagnostics;

// Reads a page's stored rows from libtiff's scanlines, strips or tiles, one band at a time, with
// buffers sized from the image rather than from the declared strip or tile geometry.
class BandReader
{
public:
    virtual ~BandReader() = default;
    // Hands every stored row to `emit`, top row first. May be run again for a second pass.
    virtual void run(const RowCallback &emit) = 0;
};

// Opens the page's file once more, set up like the first handle; the caller closes it.
using TiffOpener = std::function<TIFF *()>;

// Chooses the reader for the page's layout and counts its buffers in `budget` (throwing
// ConvertError when they do not fit); nothing is allocated until run(). `openAgain` serves pages
// in separate planes whose strips are too large to hold one of each at once.
std::unique_ptr<BandReader> makeBandReader(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics,
                                           MemoryBudget &budget, const TiffOpener &openAgain);

} // namespace kestrune::nconvert
