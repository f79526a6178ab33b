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

std::time_t zipEntryTime(const QDateTime &time)
{
    const QDateTime earliest(QDate(1980, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime utc = std::max(time.toUTC(), earliest);
    std::tm fields{};
    fields.tm_year = utc.date().year() - 1900;
    fields.tm_mon = utc.date().month() - 1;
    fields.tm_mday = utc.date().day();
    fields.tm_hour = utc.time().hour();
    fields.tm_min = utc.time().minute();
    fields.tm_sec = utc.time().second();
    fields.tm_isdst = -1;
    // The local time whose wall clock shows the UTC fields, which libzip turns back into them.
    return std::mktime(&fields);
}

QDateTime documentTime()
{
    return sourceDateEpoch().value_or(QDateTime::currentDateTimeUtc());
}

} // namespace kestrune
