#pragma once

#include "pixelmapping.h"
#include "wordlayout.h"

#include <vector>

namespace tesseract {
class ResultIterator;
}

namespace kestrune::nconvert {

// Reads the word boxes and line baselines of a recognised page from the recogniser's own result,
// mapped onto the upright picture; lines without a word are left out.
std::vector<RecognisedLine> readWordLayout(tesseract::ResultIterator &it, const PixelMapping &mapping);

} // namespace kestrune::nconvert
