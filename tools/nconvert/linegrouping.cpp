#include "linegrouping.h"

#include <algorithm>
#include <cctype>

namespace kestrune::nconvert {

namespace {

// Words further apart than this many line heights stand in columns: a table's row.
constexpr double kColumnGapHeights = 1.5;
// A list's or a column's lines hold at most this many words each.
constexpr int kMostWordsOfShortLines = 3;
// The room one blank takes, in line heights.
constexpr double kBlankHeights = 0.4;

void trim(std::string &text)
{
    const auto space = [](unsigned char c) { return c <= ' '; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    text = first < last ? std::string(first, last) : std::string();
}

// Letters of any script: bytes of multi-byte UTF-8 characters count as letters here.
bool isLetter(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalpha(byte);
}

bool isTableRow(const PlacedLine &line)
{
    return line.words > 1 && line.widestGap > kColumnGapHeights * line.height;
}

} // namespace

std::string joinLines(const std::vector<std::string> &lines)
{
    std::string text;
    for (std::string line : lines) {
        trim(line);
        if (line.empty())
            continue;
        if (text.empty()) {
            text = line;
        } else if (text.size() >= 2 && text.back() == '-' && isLetter(text[text.size() - 2]) && isLetter(line.front())) {
            text.pop_back();
            text += line;
        } else {
            text += ' ';
            text += line;
        }
    }
    return text;
}

std::vector<std::string> paragraphsOfLines(const std::vector<PlacedLine> &lines)
{
    int right = 0;
    bool allShort = lines.size() > 1;
    for (const PlacedLine &line : lines) {
        right = std::max(right, line.right);
        allShort = allShort && line.words <= kMostWordsOfShortLines;
    }
    std::vector<std::string> paragraphs;
    std::vector<std::string> run;
    const auto endRun = [&] {
        std::string paragraph = joinLines(run);
        if (!paragraph.empty())
            paragraphs.push_back(std::move(paragraph));
        run.clear();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const PlacedLine &line = lines[i];
        run.push_back(line.text);
        if (i + 1 == lines.size())
            break;
        const PlacedLine &next = lines[i + 1];
        const bool endedEarly = right - line.right > next.firstWordWidth + kBlankHeights * line.height;
        if (allShort || endedEarly || isTableRow(line) || isTableRow(next))
            endRun();
    }
    endRun();
    return paragraphs;
}

} // namespace kestrune::nconvert
