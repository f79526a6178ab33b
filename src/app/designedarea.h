#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace kestrune {

// How a control's edges follow the room a window has beyond its designed client size: each edge
// moves by its share (0 to 1) of the extra width or height. The extra may be negative.
struct Anchors
{
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
};

// The designed rectangle moved by the anchors' shares of the extra size.
QRect anchoredGeometry(const QRect &designed, const Anchors &anchors, const QSize &extra);

// The designed client area: every control stands at its designed rectangle (relative to its
// container) at the designed size, and follows its anchors as the area grows or shrinks.
class DesignedArea : public QWidget
{
    Q_OBJECT

public:
    DesignedArea(const QSize &designedSize, QWidget *parent = nullptr);

    // Places the control (a child of this area or of a control placed here) at its designed
    // rectangle and keeps it there, moved by its anchors.
    void place(QWidget *control, const QRect &designed, const Anchors &anchors);
    // The least size that keeps every caption whole and the list at its minimum height.
    void setMinimumExtra(const QSize &extra) { setMinimumSize(m_designed + extra); }
    // How much a control may shrink before its caption is cut: its needed width against its
    // anchored width gives the least extra width the area may have.
    int leastExtraWidthFor(const QWidget *control, int neededWidth) const;

    QSize sizeHint() const override { return m_designed; }
    QSize designedSize() const { return m_designed; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Placement
    {
        QWidget *control;
        QRect designed;
        Anchors anchors;
    };
    QSize m_designed;
    QList<Placement> m_placements;
};

} // namespace kestrune
