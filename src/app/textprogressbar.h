#pragma once

#include <QProgressBar>

namespace kestrune {

// A progress bar that shows a text of its own, taken as it is: QProgressBar's format would read
// "%p", "%v" and "%m" inside a file name as placeholders.
class TextProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    using QProgressBar::QProgressBar;

    QString text() const override { return m_text; }
    void setText(const QString &text)
    {
        m_text = text;
        update();
    }

private:
    QString m_text;
};

} // namespace kestrune
