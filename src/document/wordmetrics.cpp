#include "document/wordmetrics.h"

#include <QList>

#include <array>

namespace kestrune {

namespace {

// Advance widths of the printable ASCII characters, from the space to the tilde, in thousandths
// of an em: the metrics Arial and Liberation Sans share.
constexpr std::array<short, 95> AsciiWidths{
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, // space to /
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556,                               // 0 to 9
    278, 278, 584, 584, 584, 556, 1015,                                              // : to @
    667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833,                 // A to M
    722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611,                 // N to Z
    278, 278, 278, 469, 556, 333,                                                    // [ to `
    556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833,                 // a to m
    556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500,                 // n to z
    334, 260, 334, 584,                                                              // { to ~
};
// Letters beyond ASCII (accented Latin, Greek, Cyrillic) are about as wide as a lower-case letter;
// the wide scripts of East Asia take a whole em.
constexpr short OtherWidth = 556;
constexpr short WideWidth = 1000;

} // namespace

double naturalWidthEm(const QString &text)
{
    int thousandths = 0;
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x20 && c <= 0x7E)
            thousandths += AsciiWidths[c - 0x20];
        else if (c >= 0x1100 && (c <= 0x115F || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
                                 || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFF60)))
            thousandths += WideWidth;
        else
            thousandths += OtherWidth;
    }
    return thousandths / 1000.0;
}

} // namespace kestrune
