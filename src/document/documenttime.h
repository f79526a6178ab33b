#pragma once

#include <QDateTime>

#include <ctime>
#include <optional>

namespace kestrune {

// The fixed time of the environment variable SOURCE_DATE_EPOCH (whole seconds since 1970, UTC),
// which makes the same conversion give a byte-identical document; none when it is unset or not
// such a number.
std::optional<QDateTime> sourceDateEpoch();

// The time to give a zip entry so that its stored date and time read `time` in UTC on every
// machine: zip entries hold a wall-clock time that libzip takes from the local time zone.
// Times before 1980, which a zip entry cannot hold, become its earliest time.
std::time_t zipEntryTime(const QDateTime &time);

// When the document is written: the fixed time of SOURCE_DATE_EPOCH where set, else now.
QDateTime documentTime();

} // namespace kestrune
