#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

namespace kestrune {

// Where the window opens, as its client rectangle in screen coordinates: the remembered one when
// it, with the window's frame, lies wholly inside one screen's available area and is not below
// the minimum size; otherwise the designed size, shrunk to fit the first (primary) screen's
// available area but never below the minimum, centred in that area.
QRect windowPlacement(const std::optional<QRect> &remembered, const QList<QRect> &availableAreas,
                      const QSize &designed, const QSize &minimum, const QMargins &frame = {});

} // namespace kestrune
