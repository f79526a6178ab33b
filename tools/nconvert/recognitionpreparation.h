#pragma once

#include <leptonica/allheaders.h>

#include <memory>

namespace kestrune::nconvert {

class MemoryBudget;
class PixelMapping;

struct PixDeleter
{
    void operator()(PIX *pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// How Tesseract turns a gray or colour page into black and white: Sauvola's local threshold (its
// "thresholding_method" 2). Its global Otsu threshold splits shaded paper instead of ink from paper
// and loses most of a page in small print; Sauvola reads those pages as well as clean ones.
inline constexpr const char *kTesseractThresholdingMethod = "2";

// A one-bit page without the isolated specks of a poor fax line or a dusty scanner, when it holds
// many: specks far from any larger mark are read as stray punctuation. Pages with few such
// specks are left as they are, so no full stop or dot of an i is ever at stake on a clean page.
PixPtr withoutSpecks(PixPtr pix, double dpiX, double dpiY, MemoryBudget &budget);

// Square pixels of at least 150 dpi for recognition. A one-bit page whose rows are about a whole
// multiple apart of its columns (fax pages, 204 x 98 dpi) has each row repeated: its strokes stay
// sharp black and white, where interpolating into gray blurs thin serifs. Other pages are scaled,
// small scans up to 300 dpi. `resolution` is set to the result's dots per inch; the scale is
// recorded in `mapping`.
PixPtr squarePixels(PixPtr pix, double dpiX, double dpiY, MemoryBudget &budget, int &resolution, PixelMapping &mapping);

// The page turned upright when its lines are measured to lie askew by more than a trace (up to
// seven degrees either way); otherwise the page itself. The turn is recorded in `mapping`.
PixPtr deskewed(PixPtr pix, MemoryBudget &budget, PixelMapping &mapping);

} // namespace kestrune::nconvert
