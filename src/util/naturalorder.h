#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// Natural name order, the order people expect in a folder: letter case ignored, runs of digits
// compared as numbers (scan2 before scan10), names equal by that rule ordered by their exact
// text, so the order is total and the same on every run.
bool naturalNameLess(const QString &a, const QString &b);

// The names sorted in natural name order.
QStringList sortedNaturally(QStringList names);

} // namespace kestrune
