#pragma once

#include "nconvert/protocol.h"

#include <QString>

#include <optional>

namespace kestrune {

// The word the settings store and the command line use: "jpeg" or "png".
inline QString bilevelFormatName(BilevelFormat format)
{
    return QString::fromLatin1(bilevelFormatWord(format));
}

// The format a word names, in any letter case and with blanks around it; none for any other word.
inline std::optional<BilevelFormat> parseBilevelFormat(const QString &text)
{
    return bilevelFormatOfWord(text.trimmed().toLower().toStdString());
}

} // namespace kestrune
