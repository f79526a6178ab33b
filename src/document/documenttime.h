#pragma once

#include <QDateTime>

#include <optional>

namespace kestrune {

// The fixed time of the environment variable SOURCE_DATE_EPOCH (whole seconds since 1970, UTC),
// which makes the same conversion give a byte-identical document; none when it is unset or not
// such a number.
std::optional<QDateTime> sourceDateEpoch();

// When the document is written: the fixed time of SOURCE_DATE_EPOCH where set, else now.
QDateTime documentTime();

} // namespace kestrune
