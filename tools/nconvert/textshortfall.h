#pragma once

#include "recognitionpreparation.h"

#include <leptonica/allheaders.h>

#include <cstddef>

namespace kestrune::nconvert {

// The page's ink in black and white, judged apart from how the recogniser thresholds it: a one-bit
// page as it is, a gray or colour page thresholded against its own background.
PixPtr inkOf(PIX *page);

// The marks of `ink` (one bit per pixel, black set, at `resolution` dpi) of a letter's size.
std::size_t countLetterMarks(PIX *ink, int resolution);

// Far fewer characters were read than the letter-sized marks of the page's ink (outside its
// pictures) promise: most of a page of text was not read. A page with few such marks (a picture,
// a short note) never is.
bool littleTextRead(PIX *ink, int resolution, std::size_t charactersRead);

} // namespace kestrune::nconvert
