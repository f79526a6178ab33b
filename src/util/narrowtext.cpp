/*
 * Converts between QString and UTF-8 bytes in both directions.
 */
#include "util/narrowtext.h"

namespace kestrune {

QByteArray toNarrowText(const QString &text)
{
    return text.toUtf8();
}

QString fromNarrowText(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

} // namespace kestrune
