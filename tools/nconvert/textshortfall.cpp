#include "textshortfall.h"

#include <memory>
#include <new>

namespace kestrune::nconvert {

namespace {

// A letter's mark, in inches: from a full stop's height in small print (the dots and commas count
// as characters too) to a capital of a heading. Taller or wider marks are rules, frames or pictures.
constexpr double kLeastMarkInches = 0.02;
constexpr double kLargestMarkHeightInches = 0.5;
constexpr double kLargestMarkWidthInches = 0.7;
// Fewer marks than this make no page full of ink: a page with a few lines is judged by no rule.
constexpr std::size_t kLeastMarks = 150;
// Read text ordinarily has about as many characters as letter marks (an i has two marks, "rn" can
// be one); on the pages where recognition lost its way, a third or less. Below this share the
// text is too short for its ink.
constexpr double kLeastCharactersPerMark = 0.5;

struct BoxaDeleter
{
    void operator()(BOXA *boxes) const { boxaDestroy(&boxes); }
};

} // namespace

PixPtr inkOf(PIX *page)
{
    if (pixGetDepth(page) == 1)
        return PixPtr(pixClone(page));
    PixPtr gray(pixConvertTo8(page, 0));
    if (!gray)
        throw std::bad_alloc();
    // Leptonica's defaults for a page of text: tiles of 10 x 15, a background of at least 100.
    PixPtr ink(pixOtsuThreshOnBackgroundNorm(gray.get(), nullptr, 10, 15, 100, 50, 255, 2, 2, 0.1F, nullptr));
    if (!ink)
        throw std::bad_alloc();
    return ink;
}

std::size_t countLetterMarks(PIX *ink, int resolution)
{
    if (!ink || pixGetDepth(ink) != 1 || resolution <= 0)
        return 0;
    std::unique_ptr<BOXA, BoxaDeleter> marks(pixConnCompBB(ink, 8));
    if (!marks)
        return 0;
    const double least = kLeastMarkInches * resolution;
    std::size_t count = 0;
    for (l_int32 i = 0; i < boxaGetCount(marks.get()); ++i) {
        l_int32 x = 0, y = 0, width = 0, height = 0;
        boxaGetBoxGeometry(marks.get(), i, &x, &y, &width, &height);
        if (height >= least && height <= kLargestMarkHeightInches * resolution && width <= kLargestMarkWidthInches * resolution)
            ++count;
    }
    return count;
}

bool littleTextRead(PIX *ink, int resolution, std::size_t charactersRead)
{
    const auto tooFew = [&](std::size_t marks) {
        return marks >= kLeastMarks && double(charactersRead) < kLeastCharactersPerMark * double(marks);
    };
    if (!tooFew(countLetterMarks(ink, resolution)))
        return false;
    // The dots of a printed photograph are marks of a letter's size too: they are taken out and
    // the rest counted again. Done only here, as it costs more than the count.
    l_int32 found = 0;
    PixPtr halftone(pixGenerateHalftoneMask(ink, nullptr, &found, nullptr));
    if (!halftone || !found)
        return true;
    PixPtr text(pixSubtract(nullptr, ink, halftone.get()));
    if (!text)
        throw std::bad_alloc();
    return tooFew(countLetterMarks(text.get(), resolution));
}

} // namespace kestrune::nconvert
