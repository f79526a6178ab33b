#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrune::nconvert {

// A rectangle in the page's upright picture, in pixels from its top left corner; right and bottom
// lie just outside it.
struct PixelBox
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct RecognisedWord
{
    PixelBox box;
    std::string text; // UTF-8, no white space at either end, no line break
};

// One line of text as the recogniser found it: its box, its baseline where it crosses the box's
// left and right edges, the height from its descenders to its ascenders, and its words in
// reading order.
struct RecognisedLine
{
    PixelBox box;
    int baselineLeft = 0;
    int baselineRight = 0;
    int height = 0;
    std::vector<RecognisedWord> words;
};

// Where the words of a page stand on its upright picture (width x height pixels), line by line in
// the order the recogniser reads them: block by block, paragraph by paragraph.
struct PageWordLayout
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<RecognisedLine> lines;
};

// The layout as the converter writes it for the program (see protocol.h).
std::string wordLayoutText(const PageWordLayout &layout);

} // namespace kestrune::nconvert
