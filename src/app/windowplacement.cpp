/*
 * Chooses the client rectangle the window opens with: the remembered one when it passes the size
 * and fit checks, otherwise a size clamped between the minimum and the first area and centred
 * there.
 */
#include "app/windowplacement.h"

#include <algorithm>

namespace kestrune {

QRect windowPlacement(const std::optional<QRect> &remembered, const QList<QRect> &availableAreas,
                      const QSize &designed, const QSize &minimum, const QMargins &frame)
{
    // A remembered rectangle below the minimum is dropped even when it would fit on a screen.
    if (remembered && remembered->width() >= minimum.width() && remembered->height() >= minimum.height()) {
        // The remembered rectangle is the client area, so the frame is added before testing
        // whether any one area holds it whole.
        const QRect framed = remembered->marginsAdded(frame);
        const bool fits = std::any_of(availableAreas.begin(), availableAreas.end(),
                                      [&](const QRect &area) { return area.contains(framed); });
        if (fits)
            return *remembered;
    }
    // With no screen known, the designed size sits just inside the frame, so the frame's corner
    // lands at 0,0.
    if (availableAreas.isEmpty())
        return QRect(QPoint(frame.left(), frame.top()), designed);
    const QRect area = availableAreas.first().marginsRemoved(frame);
    // Designed 1000x700, area 800x600, minimum 640x480 gives 800x600; an area 500 wide still gives
    // 640, wider than the area.
    const QSize size(std::max(minimum.width(), std::min(designed.width(), area.width())),
                     std::max(minimum.height(), std::min(designed.height(), area.height())));
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(area.center());
    // A screen smaller than the minimum keeps the window's top left corner (its menu) on it.
    placed.moveLeft(std::max(placed.left(), area.left()));
    placed.moveTop(std::max(placed.top(), area.top()));
    return placed;
}

} // namespace kestrune
