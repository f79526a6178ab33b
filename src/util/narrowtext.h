#pragma once

#include <QByteArray>
#include <QString>

namespace kestrune {

// Text as the narrow calls see it: on Windows the system's ANSI code page (so stores written
// there before keep working), elsewhere UTF-8, which holds every character.
QByteArray toNarrowText(const QString &text);
QString fromNarrowText(const QByteArray &bytes);

} // namespace kestrune
