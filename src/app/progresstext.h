#pragma once

#include <QFontMetrics>
#include <QString>

namespace kestrune {

// The progress text shortened to width: in a text that names a file ("Processing: NAME - page 3
// of 40 - ...", "Saving NAME..."), the file name gives up its middle, so the page count and the
// time left always show; any other text is shortened in its middle.
QString fitProgressText(const QString &text, const QFontMetrics &metrics, int width);

} // namespace kestrune
