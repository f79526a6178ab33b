#pragma once

#include <QFont>
#include <QPalette>

namespace kestrune {

// The window's designed look, the same on every desktop: a white background with dark text on
// every control, whatever colours the desktop's theme gives (a dark theme gives near-white text).
QPalette designedPalette(const QPalette &desktop);

// Arial, bold, at the given point size. Where Arial is not installed, the metric-compatible
// Liberation Sans (or Arimo, its other name) takes its place, so every caption keeps the width
// the window was laid out for.
QFont designedFont(qreal pointSize);

// The families designedFont asks for, in order.
QStringList designedFontFamilies();

} // namespace kestrune
