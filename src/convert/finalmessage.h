#pragma once

#include "convert/runsummary.h"

#include <QString>

namespace kestrune {

// The most names the final message lists under each heading; the rest are counted.
constexpr int FinalMessageNameLimit = 10;

// Every listed file gave all its pages and every document was saved.
bool runSucceeded(const RunSummary &summary);

// The text of the box that ends a run: "Done." when everything succeeded, "Finished with
// problems." (or "Stopped." after a stop) otherwise; then where the documents went, and below it
// the documents not saved, the files that gave no pages and those that gave fewer pages than they
// hold, each with its reason, so nothing missing passes for success; the pages without their text
// or with little of it; the converters' warnings
// (which fail nothing); last the run's notes.
QString finalMessage(const RunSummary &summary);

// The folder the closing box offers to open: that of the first document saved; "" when none was.
QString finalMessageFolder(const RunSummary &summary);

// What the window says when "Open Folder" found no program to show the folder with.
QString folderNotOpenedMessage(const QString &folder);

} // namespace kestrune
