#pragma once

#include <QString>

namespace kestrune {

// A wildcard pattern that matches names in every letter case on dialog backends whose own
// matching counts case (the GTK dialog and the desktop portal): each letter with two cases
// becomes a bracket of both, "*.tif*" gives "*.[tT][iI][fF]*". Brackets already in the
// pattern are kept as they are.
QString anyCasePattern(const QString &pattern);

// A dialog filter "Description (pattern pattern ...)" with every pattern matching any letter
// case. The description is kept as it was, so a dialog that hides the pattern list shows it
// unchanged: "TIFF Files (*.tif*)" gives "TIFF Files (*.tif*) (*.[tT][iI][fF]*)".
QString anyCaseNameFilter(const QString &filter);

} // namespace kestrune
