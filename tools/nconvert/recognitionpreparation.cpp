#include "recognitionpreparation.h"

#include "converterror.h"
#include "memorybudget.h"
#include "pagelayout.h"
#include "pixelmapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

namespace kestrune::nconvert {

namespace {

// Recognition is trained on text of a usual print size; below this it is scaled up to kUsualDpi.
constexpr double kLowestDpi = 150;
constexpr double kUsualDpi = 300;
// A speck is at most this wide and tall (in inches, and never under three stored pixels) and lies
// further than kSpeckReachInches from any larger mark: a full stop or the dot of an i lies closer
// to its letter than that.
constexpr double kSpeckInches = 0.015;
constexpr double kSpeckReachInches = 0.025;
// A page has specks worth removing when its small isolated marks are at least this share of its
// larger ones: on a printed page the full stops, commas and dots stay far below it.
constexpr double kSpeckledShare = 0.5;
// Skew below this is left alone: turning costs more than it gains.
constexpr double kLeastSkewDegrees = 0.2;
// pixFindSkew's confidence below which its angle is a guess.
constexpr double kLeastSkewConfidence = 3.0;

PixPtr checked(PIX *pix)
{
    if (!pix)
        throw std::bad_alloc();
    return PixPtr(pix);
}

void reserveLike(MemoryBudget &budget, PIX *pix, int copies = 1)
{
    budget.reserve(std::uint64_t(pixGetWpl(pix)) * 4 * std::uint64_t(pixGetHeight(pix)), std::uint64_t(copies));
}

int atLeast(int least, double value)
{
    return std::max(least, int(std::lround(value)));
}

} // namespace

PixPtr withoutSpecks(PixPtr pix, double dpiX, double dpiY, MemoryBudget &budget)
{
    if (pixGetDepth(pix.get()) != 1)
        return pix;
    const int speckWidth = atLeast(3, dpiX * kSpeckInches);
    const int speckHeight = atLeast(3, dpiY * kSpeckInches);
    // The larger marks, the small ones, and where the larger ones reach.
    reserveLike(budget, pix.get(), 4);
    l_int32 changed = 0;
    PixPtr large = checked(pixSelectBySize(pix.get(), speckWidth + 1, speckHeight + 1, 8, L_SELECT_IF_EITHER,
                                           L_SELECT_IF_GTE, &changed));
    if (!changed)
        return pix;
    PixPtr small = checked(pixSubtract(nullptr, pix.get(), large.get()));
    l_int32 smallCount = 0;
    l_int32 largeCount = 0;
    pixCountConnComp(small.get(), 8, &smallCount);
    pixCountConnComp(large.get(), 8, &largeCount);
    if (smallCount < kSpeckledShare * largeCount)
        return pix;
    PixPtr reach = checked(pixDilateBrick(nullptr, large.get(), 2 * atLeast(1, dpiX * kSpeckReachInches) + 1,
                                          2 * atLeast(1, dpiY * kSpeckReachInches) + 1));
    // Small marks that touch the reach of a larger one are kept whole.
    PixPtr seed = checked(pixAnd(nullptr, small.get(), reach.get()));
    reach.reset();
    PixPtr kept = checked(pixSeedfillBinary(nullptr, seed.get(), small.get(), 8));
    return checked(pixOr(nullptr, large.get(), kept.get()));
}

PixPtr squarePixels(PixPtr pix, double dpiX, double dpiY, MemoryBudget &budget, int &resolution, PixelMapping &mapping)
{
    const bool bilevel = pixGetDepth(pix.get()) == 1;
    const double rowRepeat = dpiX / dpiY;
    const int wholeRepeat = int(std::lround(rowRepeat));
    if (bilevel && dpiX >= kLowestDpi && wholeRepeat >= 2 && std::abs(rowRepeat - wholeRepeat) < 0.15) {
        resolution = int(std::lround(dpiX));
        if (double(pixGetWidth(pix.get())) * pixGetHeight(pix.get()) * wholeRepeat > double(kMaxPixels))
            throw ConvertError("the page is too large to recognise its text");
        reserveLike(budget, pix.get(), wholeRepeat);
        PixPtr repeated = checked(pixScaleBySampling(pix.get(), 1.0F, float(wholeRepeat)));
        mapping.scaled(1.0, double(pixGetHeight(repeated.get())) / pixGetHeight(pix.get()));
        return repeated;
    }
    double target = std::max(dpiX, dpiY);
    if (target < kLowestDpi)
        target = kUsualDpi;
    resolution = int(std::lround(target));
    const double scaleX = target / dpiX;
    const double scaleY = target / dpiY;
    if (std::abs(scaleX - 1) < 0.01 && std::abs(scaleY - 1) < 0.01)
        return pix;
    const double width = std::ceil(pixGetWidth(pix.get()) * scaleX);
    const double height = std::ceil(pixGetHeight(pix.get()) * scaleY);
    if (width * height > double(kMaxPixels))
        throw ConvertError("the page is too large to recognise its text");
    // Interpolated gray keeps the strokes' shape where stretching single bits by a fraction would
    // make steps.
    budget.reserve(std::uint64_t(width) * (bilevel ? 1 : pixGetDepth(pix.get()) / 8), std::uint64_t(height));
    if (bilevel) {
        budget.reserve(std::uint64_t(pixGetWidth(pix.get())), std::uint64_t(pixGetHeight(pix.get())));
        pix = checked(pixConvert1To8(nullptr, pix.get(), 255, 0));
    }
    PixPtr scaled = checked(pixScaleGeneral(pix.get(), float(scaleX), float(scaleY), 0, 0));
    // The scaled size is rounded to whole pixels: the scale that maps back is the one it has.
    mapping.scaled(double(pixGetWidth(scaled.get())) / pixGetWidth(pix.get()),
                   double(pixGetHeight(scaled.get())) / pixGetHeight(pix.get()));
    return scaled;
}

PixPtr deskewed(PixPtr pix, MemoryBudget &budget, PixelMapping &mapping)
{
    // The angle is found on black and white; a gray or colour page is thresholded for it alone.
    PixPtr binary;
    if (pixGetDepth(pix.get()) != 1) {
        reserveLike(budget, pix.get());
        binary = checked(pixConvertTo1(pix.get(), 160));
    }
    l_float32 degrees = 0;
    l_float32 confidence = 0;
    if (pixFindSkew(binary ? binary.get() : pix.get(), &degrees, &confidence) != 0 || confidence < kLeastSkewConfidence
        || std::abs(degrees) < kLeastSkewDegrees)
        return pix;
    binary.reset();
    reserveLike(budget, pix.get(), 2);
    // Turning by the angle found levels the lines (one-bit pages are sampled, the rest area-mapped).
    const double radians = degrees * M_PI / 180;
    PixPtr level = checked(pixRotate(pix.get(), float(radians), L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    mapping.rotated(radians, pixGetWidth(level.get()), pixGetHeight(level.get()));
    return level;
}

} // namespace kestrune::nconvert
