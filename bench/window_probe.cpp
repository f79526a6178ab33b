// Drives the real window on the display (run it under Xvfb) through one conversion and reports
// what a user would see and feel: how late posted clicks on the list are answered while pages
// are converted and while the document is saved, the bar's value over time, the closing box's
// text, and, with "close", how long the program takes to end when closed during the save.
//
//   window_probe FOLDER PAGES [run|close] [ANSWER]
//
// FOLDER receives in/scan.tif (PAGES grey A4 pages, made once), out/ and the settings store;
// screenshots of the whole screen (shot-*.png) are taken with ImageMagick's import. ANSWER is
// the button pressed when the program asks about an existing document ("Keep Both", ...).

#include "app/mainwindow.h"
#include "app/settingsstore.h"
#include "benchpages.h"
#include "platform/qtplatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

using namespace kestrune;

namespace {

QTextStream out(stdout);

// Taken by a process of its own, so the window's thread never waits for it.
void screenshot(const QString &folder, const QString &name)
{
    QProcess::startDetached(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                folder + QStringLiteral("/shot-") + name + QStringLiteral(".png")});
}

// Measures how late posted clicks are answered on the window's thread.
class ClickProbe : public QObject
{
public:
    explicit ClickProbe(QWidget *target) : m_target(target) { target->installEventFilter(this); }

    void post()
    {
        if (m_pending)
            return;
        m_pending = true;
        m_posted.start();
        QApplication::postEvent(m_target, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QApplication::postEvent(m_target, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                                                          Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    }
    qint64 worst(const QString &phase) const { return phase == u"save" ? m_worstSave : m_worstPages; }
    int answered(const QString &phase) const { return phase == u"save" ? m_savedClicks : m_pageClicks; }
    QString phase;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress && m_pending) {
            m_pending = false;
            const qint64 late = m_posted.elapsed();
            if (phase == u"save") {
                m_worstSave = std::max(m_worstSave, late);
                ++m_savedClicks;
            } else if (phase == u"pages") {
                m_worstPages = std::max(m_worstPages, late);
                ++m_pageClicks;
            }
        }
        return false;
    }

private:
    QWidget *m_target;
    QElapsedTimer m_posted;
    bool m_pending = false;
    qint64 m_worstPages = 0;
    qint64 m_worstSave = 0;
    int m_pageClicks = 0;
    int m_savedClicks = 0;
};

QStringList leftovers(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_probe FOLDER PAGES [run|close] [ANSWER]\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int pages = QString::fromLocal8Bit(argv[2]).toInt();
    const bool closeDuringSave = argc > 3 && QByteArray(argv[3]) == "close";
    const QString answer = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral("Replace");
    QDir().mkpath(folder + QStringLiteral("/in"));
    QDir().mkpath(folder + QStringLiteral("/out"));
    QDir().mkpath(folder + QStringLiteral("/temp"));
    const QString scan = folder + QStringLiteral("/in/scan.tif");
    if (!QFileInfo::exists(scan) && !bench::writePages(scan, bench::PageKind::Gray, pages, 1)) {
        std::fprintf(stderr, "window_probe: cannot write %s\n", qPrintable(scan));
        return 1;
    }
    qputenv("TEMP", QFile::encodeName(folder + QStringLiteral("/temp")));

    QApplication app(argc, argv);
    QtPlatform platform;
    SettingsStore settings(folder + QStringLiteral("/store.ini"));
    int exitCode = 0;
    QElapsedTimer closing;
    {
        MainWindow window(platform, settings);
        platform.setOwner(&window);
        window.startUp();
        window.findChild<QLineEdit *>(QStringLiteral("outputFolderEdit"))->setText(folder + QStringLiteral("/out/"));
        window.addDroppedPaths({scan});
        window.show();

        auto *bar = window.findChild<QProgressBar *>(QStringLiteral("progressBar"));
        auto *list = window.findChild<QTreeWidget *>(QStringLiteral("fileList"));
        ClickProbe clicks(list->viewport());
        QElapsedTimer clock;
        qint64 savingFrom = -1;
        QList<QPair<qint64, int>> values;
        int shots = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!window.isConverting())
                return;
            const QString text = bar->text();
            const bool saving = text.startsWith(QStringLiteral("Saving"));
            clicks.phase = saving ? QStringLiteral("save") : QStringLiteral("pages");
            clicks.post();
            if (!saving)
                values << qMakePair(clock.elapsed(), bar->value());
            if (saving && savingFrom < 0) {
                savingFrom = clock.elapsed();
                out << "saving after " << savingFrom << " ms: " << text << Qt::endl;
                screenshot(folder, QStringLiteral("saving"));
                if (closeDuringSave) {
                    // Let the save get well under way, then close the window.
                    QTimer::singleShot(1500, &window, [&] {
                        out << "closing during: " << bar->text() << Qt::endl;
                        closing.start();
                        window.close();
                    });
                }
            }
            if (!saving && clock.elapsed() / 5000 >= shots) {
                screenshot(folder, QStringLiteral("run-%1").arg(shots, 2, 10, QLatin1Char('0')));
                out << "shot " << shots << " at " << clock.elapsed() << " ms: " << bar->value() << "% " << text << Qt::endl;
                ++shots;
            }
        });
        tick.start(100);
        // The program's own boxes: the question about an existing document and the closing box.
        QTimer boxes;
        QObject::connect(&boxes, &QTimer::timeout, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            boxes.stop();
            // The box is given a moment to be drawn before it is photographed and answered.
            if (!box->property("probeSeen").toBool()) {
                box->setProperty("probeSeen", true);
                boxes.start(1000);
                return;
            }
            const QList<QAbstractButton *> buttons = box->buttons();
            const bool question = std::any_of(buttons.cbegin(), buttons.cend(), [](QAbstractButton *b) {
                return b->text() == QStringLiteral("Keep Both");
            });
            screenshot(folder, question ? QStringLiteral("question") : QStringLiteral("closing-box"));
            out << (question ? "question:\n" : "closing box:\n") << box->text() << "\nbuttons:";
            for (QAbstractButton *button : buttons)
                out << " [" << button->text() << "]";
            out << Qt::endl;
            QTimer::singleShot(1000, box, [box, question, answer] {
                for (QAbstractButton *button : box->buttons()) {
                    if (button->text() == (question ? answer : QStringLiteral("OK")))
                        button->click();
                }
            });
            boxes.start(1500);
        });
        boxes.start(200);
        QObject::connect(&window, &MainWindow::conversionEnded, &app, [&] {
            out << "run ended after " << clock.elapsed() << " ms" << Qt::endl;
            const qint64 converting = savingFrom > 0 ? savingFrom : clock.elapsed();
            for (const auto &[at, value] : std::as_const(values)) {
                if (at >= converting / 2) {
                    out << "at half the converting time (" << at << " of " << converting << " ms) the bar showed "
                        << value << "%" << Qt::endl;
                    break;
                }
            }
            out << "clicks answered while converting: " << clicks.answered("pages") << ", latest after "
                << clicks.worst("pages") << " ms" << Qt::endl;
            out << "clicks answered while saving: " << clicks.answered("save") << ", latest after "
                << clicks.worst("save") << " ms" << Qt::endl;
            if (!closeDuringSave)
                app.quit();
        });
        QTimer::singleShot(500, &window, [&] {
            clock.start();
            window.findChild<QPushButton *>(QStringLiteral("startButton"))->click();
        });
        exitCode = app.exec();
    }
    if (closeDuringSave)
        out << "program ended " << closing.elapsed() << " ms after the window was closed" << Qt::endl;
    out << "output folder: " << QDir(folder + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden).join(", ")
        << Qt::endl;
    out << "left in the temporary folder: " << leftovers(folder + QStringLiteral("/temp")).size() << Qt::endl;
    return exitCode;
}
