#include "layoutreader.h"

#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kestrune::nconvert {

namespace {

struct TextDeleter
{
    void operator()(char *text) const { delete[] text; }
};

int rounded(double value)
{
    return int(std::lround(value));
}

// The box around the four corners of a recognised box on the upright picture.
PixelBox mappedBox(const PixelMapping &mapping, int left, int top, int right, int bottom)
{
    double xs[4], ys[4];
    int i = 0;
    for (const int x : {left, right}) {
        for (const int y : {top, bottom}) {
            xs[i] = mapping.x(x, y);
            ys[i++] = mapping.y(x, y);
        }
    }
    return {rounded(*std::min_element(xs, xs + 4)), rounded(*std::min_element(ys, ys + 4)),
            rounded(*std::max_element(xs, xs + 4)), rounded(*std::max_element(ys, ys + 4))};
}

// The word without white space around it and with no line break inside, so it fits its line.
std::string oneWord(const char *text)
{
    std::string word(text);
    for (char &c : word) {
        if (static_cast<unsigned char>(c) < ' ')
            c = ' ';
    }
    const auto notSpace = [](char c) { return c != ' '; };
    const auto first = std::find_if(word.begin(), word.end(), notSpace);
    const auto last = std::find_if(word.rbegin(), word.rend(), notSpace).base();
    return first < last ? std::string(first, last) : std::string();
}

// Starts a line at the iterator's text line: its box, its baseline at the box's edges (Tesseract
// gives two points of it), and its height from descenders to ascenders.
RecognisedLine lineAt(const tesseract::ResultIterator &it, const PixelMapping &mapping)
{
    RecognisedLine line;
    int left = 0, top = 0, right = 0, bottom = 0;
    it.BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
    line.box = mappedBox(mapping, left, top, right, bottom);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const bool hasBaseline = it.Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2);
    // The baseline's two points on the upright picture, and where the line through them crosses
    // the mapped box's left and right edges.
    const double ux1 = mapping.x(x1, y1), uy1 = mapping.y(x1, y1);
    const double ux2 = mapping.x(x2, y2), uy2 = mapping.y(x2, y2);
    if (hasBaseline && std::abs(ux2 - ux1) >= 1) {
        const double slope = (uy2 - uy1) / (ux2 - ux1);
        line.baselineLeft = rounded(uy1 + slope * (line.box.left - ux1));
        line.baselineRight = rounded(uy1 + slope * (line.box.right - ux1));
    } else {
        line.baselineLeft = line.baselineRight = line.box.bottom;
    }
    float rowHeight = 0, descenders = 0, ascenders = 0;
    it.RowAttributes(&rowHeight, &descenders, &ascenders);
    line.height = rowHeight > 0 ? rounded(mapping.height(rowHeight)) : line.box.bottom - line.box.top;
    return line;
}

} // namespace

std::vector<RecognisedLine> readWordLayout(tesseract::ResultIterator &it, const PixelMapping &mapping)
{
    std::vector<RecognisedLine> lines;
    it.Begin();
    // The result iterator walks the page in reading order: blocks, their paragraphs, their lines,
    // and the words of a line in the order they are read (right to left in such scripts). A word
    // belongs to the line whose box the iterator gives with it: a line's first word may be empty.
    PixelBox lineBox{-1, -1, -1, -1};
    do {
        if (it.Empty(tesseract::RIL_WORD))
            continue;
        PixelBox box;
        it.BoundingBox(tesseract::RIL_TEXTLINE, &box.left, &box.top, &box.right, &box.bottom);
        if (box.left != lineBox.left || box.top != lineBox.top || box.right != lineBox.right
            || box.bottom != lineBox.bottom) {
            if (!lines.empty() && lines.back().words.empty())
                lines.pop_back();
            lines.push_back(lineAt(it, mapping));
            lineBox = box;
        }
        std::unique_ptr<char[], TextDeleter> text(it.GetUTF8Text(tesseract::RIL_WORD));
        if (!text)
            continue;
        std::string word = oneWord(text.get());
        if (word.empty())
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        it.BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
        lines.back().words.push_back({mappedBox(mapping, left, top, right, bottom), std::move(word)});
    } while (it.Next(tesseract::RIL_WORD));
    if (!lines.empty() && lines.back().words.empty())
        lines.pop_back();
    return lines;
}

} // namespace kestrune::nconvert
