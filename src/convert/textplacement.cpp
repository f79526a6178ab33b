/*
 * Converts text placements to the words "after" and "under" and back; any placement other than
 * UnderPicture is named "after".
 */
#include "convert/textplacement.h"

namespace kestrune {

namespace {

const QString AfterWord = QStringLiteral("after");
const QString UnderWord = QStringLiteral("under");

} // namespace

QString textPlacementName(TextPlacement placement)
{
    return placement == TextPlacement::UnderPicture ? UnderWord : AfterWord;
}

std::optional<TextPlacement> parseTextPlacement(const QString &text)
{
    // The text is trimmed and lower-cased first, so " Under " matches.
    const QString word = text.trimmed().toLower();
    if (word == AfterWord)
        return TextPlacement::AfterPage;
    if (word == UnderWord)
        return TextPlacement::UnderPicture;
    return std::nullopt;
}

} // namespace kestrune
