#include "document/documenttime.h"

#include <QByteArray>

#include <algorithm>

namespace kestrune {

std::optional<QDateTime> sourceDateEpoch()
{
    const QByteArray value = qgetenv("SOURCE_DATE_EPOCH").trimmed();
    bool ok = false;
    const qlonglong seconds = value.toLongLong(&ok);
    // Digits only; the upper bound keeps the year within what the document's dates can say.
    const bool digits = !value.isEmpty() && std::all_of(value.cbegin(), value.cend(), [](char c) {
        return c >= '0' && c <= '9';
    });
    if (!ok || !digits || seconds > 253402300799LL)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

QDateTime documentTime()
{
    return sourceDateEpoch().value_or(QDateTime::currentDateTimeUtc());
}

} // namespace kestrune
