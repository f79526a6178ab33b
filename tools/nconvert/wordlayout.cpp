/*
 * Writes a page's word layout as newline-ended text records: a page record with width and height,
 * then for each line a record with its box, baseline ends and height, followed by one record per
 * word with its box and text.
 */
#include "wordlayout.h"

#include "protocol.h"

namespace kestrune::nconvert {

std::string wordLayoutText(const PageWordLayout &layout)
{
    // A box becomes four space-separated numbers, so {1, 2, 30, 40} gives "1 2 30 40".
    const auto box = [](const PixelBox &b) {
        return std::to_string(b.left) + ' ' + std::to_string(b.top) + ' ' + std::to_string(b.right) + ' '
            + std::to_string(b.bottom);
    };
    std::string text = std::string(protocol::WordLayoutPageWord) + ' ' + std::to_string(layout.width) + ' '
        + std::to_string(layout.height) + '\n';
    for (const RecognisedLine &line : layout.lines) {
        text += std::string(protocol::WordLayoutLineWord) + ' ' + box(line.box) + ' ' + std::to_string(line.baselineLeft)
            + ' ' + std::to_string(line.baselineRight) + ' ' + std::to_string(line.height) + '\n';
        // Each word's text comes last on its record, after the four box numbers.
        for (const RecognisedWord &word : line.words)
            text += std::string(protocol::WordLayoutWordWord) + ' ' + box(word.box) + ' ' + word.text + '\n';
    }
    return text;
}

} // namespace kestrune::nconvert
