/*
 * Gives the window's controls accessible names and descriptions, lets the Return and Enter keys
 * press watched buttons, and draws a dark focus frame once the keyboard has moved the focus.
 * describeControls looks up each entry of a fixed table by object name. EnterPressesButtons is an
 * event filter that must be installed on each button through watch. FocusFrameStyle wraps another
 * style and swaps the base style's focus rectangle for the same frame that push buttons get drawn
 * over their outline.
 */
#include "app/controlaccess.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

namespace kestrune {

namespace {

// objectName is matched against the window's child object names; name and description are the
// texts given to that child.
struct ControlText
{
    const char *objectName;
    const char *name;
    const char *description;
};

// Entries whose control is not found in the window are skipped by describeControls, so the table
// may name controls a window lacks.
const ControlText ControlTexts[] = {
    {"fileList", "TIFF files to convert",
     "The files to convert, in this order. Delete removes the selected files; drop files or folders here to add them."},
    {"progressBar", "Progress", "How far the conversion has come."},
    {"addFilesButton", "Add TIFF File(s)", "Choose TIFF files to add to the list."},
    {"addFolderButton", "Add All TIFF File(s) In Folder",
     "Add every file with a chosen extension from a folder and the folders below it."},
    {"startButton", "Start Converting", "Convert the listed files into Word documents."},
    {"clearListButton", "Clear List", "Remove every file from the list."},
    {"loadSamplesButton", "Load Sample/Example Files", "Add the sample TIFF files to the list."},
    {"conversionFrame", "Conversion Option", "One document for all files, or one document for each file."},
    {"combineOption", "Combine all TIFF files to one Word document", "All files go into one document, convert_result.doc."},
    {"separateOption", "Put each TIFF file in it's own Word document", "Each file gets a document named after it."},
    {"autosizeFrame", "Autosize Option", "Whether every picture gets one fixed size."},
    {"keepSizeOption", "Do not autosize TIFF dimensions", "Each page keeps its own size, fitted between the margins."},
    {"autosizeOption", "Autosize TIFF dimensions so that it fits on one page", "Every picture gets the size 630 by 430 points."},
    {"saveFrame", "Save Option", "Where the documents are saved."},
    {"saveToFolderOption", "Save results to this folder:", "Save the documents into the output folder below."},
    {"outputFolderFrame", "Output folder", "The folder the documents are saved in."},
    {"outputFolderEdit", "Output folder", "The folder the documents are saved in; ~ stands for your home folder."},
    {"chooseFolderButton", "Choose output folder", "Browse for the folder the documents are saved in."},
    {"saveBesideOriginalOption", "Save results in folder of original file", "Save each document beside its TIFF file."},
};

// Dark enough on white for a contrast of about 8:1.
const QColor FocusColour(0x00, 0x45, 0x9e);
constexpr int FocusWidth = 2;

// Both flags are needed: a control focused by a mouse click has HasFocus but not
// KeyboardFocusChange, and then gets no frame.
bool hasKeyboardFocus(const QStyleOption *option)
{
    return (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange);
}

void drawFocusFrame(QPainter *painter, const QRect &rect)
{
    // save and restore return the pen, brush and render hint to the caller's state for whatever it
    // draws next.
    painter->save();
    // Antialiasing is turned off so the 2-pixel pen covers whole pixels rather than blending at
    // the edges.
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(FocusColour, FocusWidth));
    painter->setBrush(Qt::NoBrush);
    // With FocusWidth 2 the rectangle is inset by 1 at the left and top and by 2 at the right and
    // bottom.
    painter->drawRect(rect.adjusted(FocusWidth / 2, FocusWidth / 2, -FocusWidth / 2 - 1, -FocusWidth / 2 - 1));
    painter->restore();
}

} // namespace

void describeControls(QWidget &window)
{
    for (const ControlText &text : ControlTexts) {
        if (auto *control = window.findChild<QWidget *>(QLatin1String(text.objectName))) {
            control->setAccessibleName(QLatin1String(text.name));
            control->setAccessibleDescription(QLatin1String(text.description));
        }
    }
}

void EnterPressesButtons::watch(QWidget *button)
{
    button->installEventFilter(this);
}

bool EnterPressesButtons::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    auto *button = qobject_cast<QAbstractButton *>(watched);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Any modifier other than the keypad one, such as Shift with Return, passes the key on; keypad
    // Enter carries KeypadModifier and is accepted. Disabled buttons and objects that are not
    // buttons also pass it on.
    if (!button || !enter || key->modifiers() & ~Qt::KeypadModifier || !button->isEnabled())
        return QObject::eventFilter(watched, event);
    // animateClick shows the pressed look before clicking; returning true keeps the button's own
    // key handling from also acting on the key.
    button->animateClick();
    return true;
}

void FocusFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    if (element == PE_FrameFocusRect) {
        // Styles ask for the frame only around a focused control; like them, it shows only
        // once the keyboard has moved the focus.
        if (option->state & State_KeyboardFocusChange)
            drawFocusFrame(painter, option->rect);
        // The base style's own focus rectangle is never drawn, whether or not the frame is.
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    // The base button is painted first so the frame lands on top of its outline.
    QProxyStyle::drawControl(element, option, painter, widget);
    // A push button's own focus mark is a tint of its outline; the frame is drawn over it.
    if (element == CE_PushButton && hasKeyboardFocus(option))
        drawFocusFrame(painter, option->rect.adjusted(1, 1, -1, -1));
}

} // namespace kestrune
