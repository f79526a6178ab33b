/*
 * Keeps each placed control at its designed rectangle, moved by its anchors' shares of the area's
 * size beyond the designed one. place records a control and sets its geometry at once, resizeEvent
 * sets every recorded one again, and leastExtraWidthFor works the width rule backwards.
 */
#include "app/designedarea.h"

#include <QResizeEvent>

#include <cmath>
#include <limits>

namespace kestrune {

QRect anchoredGeometry(const QRect &designed, const Anchors &anchors, const QSize &extra)
{
    // Halves round away from zero: a share of 0.5 of 3 pixels gives 2, and of -3 gives -2.
    const auto shift = [](double share, int room) { return static_cast<int>(std::lround(share * room)); };
    const int left = designed.left() + shift(anchors.left, extra.width());
    const int top = designed.top() + shift(anchors.top, extra.height());
    const int right = designed.left() + designed.width() + shift(anchors.right, extra.width());
    const int bottom = designed.top() + designed.height() + shift(anchors.bottom, extra.height());
    // A shrink that carries the right edge past the left one leaves a width of 0, never a negative
    // one.
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

DesignedArea::DesignedArea(const QSize &designedSize, QWidget *parent)
    : QWidget(parent), m_designed(designedSize)
{
    resize(designedSize);
}

void DesignedArea::place(QWidget *control, const QRect &designed, const Anchors &anchors)
{
    m_placements.append({control, designed, anchors});
    control->setGeometry(anchoredGeometry(designed, anchors, size() - m_designed));
}

int DesignedArea::leastExtraWidthFor(const QWidget *control, int neededWidth) const
{
    for (const Placement &placement : m_placements) {
        if (placement.control != control)
            continue;
        const double share = placement.anchors.right - placement.anchors.left;
        if (share <= 0)
            return std::numeric_limits<int>::min();
        // From designed + share * extra >= needed: designed 256, needed 300 and share 0.5 give 88.
        // No share, or a control never placed, gives the least int, which sets no limit.
        return static_cast<int>(std::ceil((neededWidth - placement.designed.width()) / share));
    }
    return std::numeric_limits<int>::min();
}

void DesignedArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize extra = event->size() - m_designed;
    for (const Placement &placement : std::as_const(m_placements))
        placement.control->setGeometry(anchoredGeometry(placement.designed, placement.anchors, extra));
}

} // namespace kestrune
