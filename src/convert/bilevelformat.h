#pragma once

#include <QString>

#include <optional>

namespace kestrune {

// How a page of one bit per pixel is stored in a document: as an 8-bit JPEG like every other
// page, or losslessly as a 1-bit PNG.
enum class BilevelFormat { Jpeg, Png };

// The word the settings store and the command line use: "jpeg" or "png".
inline QString bilevelFormatName(BilevelFormat format)
{
    return format == BilevelFormat::Png ? QStringLiteral("png") : QStringLiteral("jpeg");
}

// The format a word names, in any letter case and with blanks around it; none for any other word.
inline std::optional<BilevelFormat> parseBilevelFormat(const QString &text)
{
    const QString word = text.trimmed().toLower();
    if (word == bilevelFormatName(BilevelFormat::Jpeg))
        return BilevelFormat::Jpeg;
    if (word == bilevelFormatName(BilevelFormat::Png))
        return BilevelFormat::Png;
    return std::nullopt;
}

} // namespace kestrune
