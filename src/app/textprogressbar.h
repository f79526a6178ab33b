#pragma once

#include "app/progresstext.h"

#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionProgressBar>
#include <QTimer>

namespace kestrune {

// A progress bar that shows a text of its own, taken as it is: QProgressBar's format would read
// "%p", "%v" and "%m" inside a file name as placeholders. A text wider than the bar is shortened
// in its file name, never wrapped onto clipped lines.
class TextProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    explicit TextProgressBar(QWidget *parent = nullptr) : QProgressBar(parent)
    {
        m_noticeTimer.setSingleShot(true);
        connect(&m_noticeTimer, &QTimer::timeout, this, [this] {
            if (m_text == m_notice)
                setText(m_idleText);
        });
    }

    QString text() const override { return m_text; }
    void setText(const QString &text)
    {
        m_text = text;
        update();
    }

    // The text the bar shows while nothing runs.
    void setIdleText(const QString &text) { m_idleText = text; }
    bool isIdle() const { return m_text == m_idleText || (m_noticeTimer.isActive() && m_text == m_notice); }
    // Shows a passing notice in place of the idle text for a while; a bar that shows a run's
    // progress is left alone.
    void showNotice(const QString &notice, int milliseconds)
    {
        if (!isIdle())
            return;
        m_notice = notice;
        setText(notice);
        m_noticeTimer.start(milliseconds);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QStyleOptionProgressBar option;
        initStyleOption(&option);
        const int room = style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, this).width();
        option.text = fitProgressText(m_text, fontMetrics(), room - 2 * TextMargin);
        style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
    }

private:
    static constexpr int TextMargin = 4;
    QString m_text;
    QString m_idleText;
    QString m_notice;
    QTimer m_noticeTimer;
};

} // namespace kestrune
