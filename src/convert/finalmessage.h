#pragma once

#include "convert/runsummary.h"

#include <QString>

namespace kestrune {

// The most file names the final message lists under each heading; the rest are counted.
constexpr int FinalMessageNameLimit = 10;

// The text of the box that ends a run: "Done.", and below it the files that gave no pages and
// those that gave fewer pages than they hold, so nothing missing passes for success.
QString finalMessage(const RunSummary &summary);

} // namespace kestrune
