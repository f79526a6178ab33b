#pragma once

#include <QObject>
#include <QProxyStyle>

class QWidget;

namespace kestrune {

// Gives each of the window's controls, found by object name, the name and description that
// screen readers announce.
void describeControls(QWidget &window);

// Lets Enter and Return press the focused push or option button, as Space does.
class EnterPressesButtons : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void watch(QWidget *button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The desktop style with a keyboard focus frame that shows: two pixels of a dark blue with
// contrast well above 3:1 against the white window, where the usual frame is a faint line.
class FocusFrameStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};

} // namespace kestrune
