#pragma once

#include <QString>

namespace kestrune {

// The font the words laid under a page's picture are set in: Arial, which Word has, and whose
// widths LibreOffice's Liberation Sans shares, so both set a word to the same width.
inline constexpr char WordFontName[] = "Arial";
// Its ascent and the height of a single-spaced line, in ems, as both lay out a line.
inline constexpr double WordFontAscentEm = 0.905;
inline constexpr double WordFontLineEm = 1.149;
// A line's height from descenders to ascenders, in ems.
inline constexpr double WordFontTextHeightEm = 0.93;

// The width of the text set in the font without kerning, in ems.
double naturalWidthEm(const QString &text);

} // namespace kestrune
