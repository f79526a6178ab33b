#pragma once

#include <string>
#include <vector>

namespace kestrune::nconvert {

// One line of text as the recogniser placed it on the page, in pixels.
struct PlacedLine
{
    std::string text;
    int left = 0;
    int right = 0;
    int height = 0;          // of the line's box
    int firstWordWidth = 0;
    int widestGap = 0;       // between two of its words
    int words = 0;
};

// The text of one paragraph the recogniser found, as paragraphs for the document: lines of prose
// are joined (joinLines), but lines that were set apart stay apart, each a paragraph of its own: a
// table's row (its words stand in columns, far apart), a line ended early on purpose (the next
// line's first word would have fitted after it), and the short lines of a list or a table column.
std::vector<std::string> paragraphsOfLines(const std::vector<PlacedLine> &lines);

// Joins the lines of one paragraph with spaces; a word broken over two lines by a hyphen at the
// end of the first is joined again without it.
std::string joinLines(const std::vector<std::string> &lines);

} // namespace kestrune::nconvert
