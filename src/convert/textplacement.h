#pragma once

#include <QString>

#include <optional>

namespace kestrune {

// Where a page's recognised text goes in the document.
enum class TextPlacement {
    AfterPage,    // as paragraphs on a page of its own after the page's picture
    UnderPicture, // word by word at its places under the page's picture, hidden by it
};

// The word the settings store and the command line use: "after" or "under".
QString textPlacementName(TextPlacement placement);
// The placement a word names, in any letter case and with blanks around it; none for any other word.
std::optional<TextPlacement> parseTextPlacement(const QString &text);

} // namespace kestrune
