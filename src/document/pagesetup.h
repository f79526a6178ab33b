#pragma once

#include <QtGlobal>

namespace kestrune {

// The page of a new document, in twips (1/1440 inch).
struct PageSetup
{
    qint32 widthTwips = 0;
    qint32 heightTwips = 0;
    qint32 marginTwips = 1440;

    static PageSetup letter();
    static PageSetup a4();
    // US Letter where the user's locale measures in inches, A4 otherwise, as a new Word document.
    static PageSetup forSystemLocale();

    // The area between the margins, where an inserted picture must fit.
    qint32 textWidthTwips() const { return widthTwips - 2 * marginTwips; }
    qint32 textHeightTwips() const { return heightTwips - 2 * marginTwips; }

    bool operator==(const PageSetup &other) const = default;
};

} // namespace kestrune
