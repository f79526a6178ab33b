/*
 * Builds the window's fixed look: a palette that starts from the desktop's and overrides, in each
 * of the active, inactive and disabled groups, the background, text, button, highlight and bevel
 * colours, and a bold font that asks for an ordered list of families. Any role not set here keeps
 * the colour the desktop gave.
 */
#include "app/windowlook.h"

namespace kestrune {

namespace {
const QColor White(0xff, 0xff, 0xff);
const QColor Black(0x00, 0x00, 0x00);
// The classic button face, so buttons stand out from the white window.
const QColor ButtonFace(0xf0, 0xf0, 0xf0);
const QColor DisabledText(0x6d, 0x6d, 0x6d);
const QColor Selection(0x00, 0x78, 0xd7);
} // namespace

QPalette designedPalette(const QPalette &desktop)
{
    // Starting from a copy keeps every role this function does not set, such as links and
    // tooltips, as the desktop has them.
    QPalette palette = desktop;
    // The shades of frames and bevels follow from the button face and the window.
    const QPalette shades(ButtonFace, White);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark,
                                               QPalette::Shadow})
            palette.setColor(group, role, shades.color(group, role));
        // Only the disabled group gets grey text, so an inactive window reads the same as the
        // active one.
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, White);
        palette.setColor(group, QPalette::Base, White);
        palette.setColor(group, QPalette::AlternateBase, ButtonFace);
        palette.setColor(group, QPalette::Button, ButtonFace);
        palette.setColor(group, QPalette::WindowText, disabled ? DisabledText : Black);
        palette.setColor(group, QPalette::Text, disabled ? DisabledText : Black);
        palette.setColor(group, QPalette::ButtonText, disabled ? DisabledText : Black);
        // Placeholder text is grey in every group, so a hint is never mistaken for text that was
        // typed.
        palette.setColor(group, QPalette::PlaceholderText, DisabledText);
        palette.setColor(group, QPalette::Highlight, Selection);
        palette.setColor(group, QPalette::HighlightedText, White);
        palette.setColor(group, QPalette::BrightText, White);
    }
    return palette;
}

QStringList designedFontFamilies()
{
    return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
}

QFont designedFont(qreal pointSize)
{
    QFont font;
    // Font matching takes the first family of the list that is installed.
    font.setFamilies(designedFontFamilies());
    font.setPointSizeF(pointSize);
    font.setBold(true);
    return font;
}

} // namespace kestrune
