#pragma once

#include "app/busystate.h"
#include "app/pointer.h"
#include "app/settingsstore.h"

#include <QCursor>
#include <QWidget>

#include <memory>
#include <optional>
#include <stop_token>

class QAction;
class QGroupBox;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QRadioButton;

namespace kestrune {

class BackgroundRun;
class DesignedArea;
class EnterPressesButtons;
class FileListWidget;
class FocusFrameStyle;
class TextProgressBar;
class Platform;

// The main window: creates the controls, restores the user's choices and wires every control to
// its handler. The handlers stay short; the work is done in util/, filelist/, convert/ and
// document/. Tests reach the controls through their object names ("fileList", "addFolderButton", ...).
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    MainWindow(Platform &platform, SettingsStore &settings, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence; runs once before the window is first shown.
    void startUp();

    void addFiles();
    void startOrStopConverting();
    void addFolderTree();
    void chooseOutputFolder();
    void clearList();
    void loadSamples();
    // A choice of either button of an option pair is stored as the pair's two values.
    void conversionModeChosen();
    void autosizeChosen();
    void saveOptionChosen();
    void outputFolderEdited();
    // Adds dropped files as they are and dropped folders' whole trees.
    void addDroppedPaths(const QStringList &paths);
    // Options > Lossless black-and-white and palette pages: stores one-bit and palette pages as PNG
    // or as JPEG.
    void losslessBilevelPagesToggled();
    // Options > Recognise Text > Off or a language: stores the choice for the next run.
    void recognitionLanguageChosen(QAction *choice);
    // Options > Recognise Text > Text after each page or under each page picture: stores it.
    void textPlacementChosen(QAction *choice);
    void showAbout();
    // Says for a while, in the idle progress bar, that files were passed over as listed already.
    void reportAlreadyListed(int count);

    // The pointer rule: over push buttons the hand, elsewhere the default, never over the hourglass.
    void updatePointer(bool overPushButton);
    int mousePointer() const { return m_mousePointer; }
    void setMousePointer(int value);

    bool isConverting() const;
    const QString &applicationTitle() const { return m_applicationTitle; }
    // Shows a message with an OK button and the application title.
    void showMessage(const QString &text);

signals:
    // A conversion run has ended, its closing box is closed and "Start Converting" is back.
    void conversionEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Moves over the window's background.
    void mouseMoveEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    QMenuBar *createMenuBar();
    // How far below its designed size the client area may go, with every caption whole.
    QSize leastExtraSize() const;
    // Opens the window where it was left when that fits the screens, else at its designed size
    // (smaller on a small screen) in the middle of the primary screen.
    void placeOnScreen();
    void showBilevelPagesSetting();
    // Fills Options > Recognise Text: "Off", every installed language, and the stored choice; then
    // where the text goes.
    void showRecogniseTextSetting();
    QMargins windowFrameMargins() const;
    // Lets the pointer rule see the mouse moving over a control, and over it alone.
    void watchPointerMoves(QWidget *control);
    void wireControls();
    void loadHandPointer();
    void openHomePageAtRandom();
    QString desktopFolderWithSlash();
    void restoreOption(QRadioButton *button, const QString &storedText, void (MainWindow::*click)());
    void writeOptionPair(SettingKey firstKey, QRadioButton *first, SettingKey secondKey, QRadioButton *second);
    void appendToList(const QStringList &paths);
    void showBusyState();
    void conversionRunEnded();

    DesignedArea *m_area = nullptr;
    FocusFrameStyle *m_focusStyle = nullptr;
    EnterPressesButtons *m_enterPresses = nullptr;
    QAction *m_losslessBilevel = nullptr;
    QMenu *m_recogniseText = nullptr;
    QActionGroup *m_recogniseTextChoices = nullptr;
    QActionGroup *m_textPlacementChoices = nullptr;
    bool m_placedWithFrame = false;
    FileListWidget *m_fileList = nullptr;
    TextProgressBar *m_progressBar = nullptr;
    QPushButton *m_addFilesButton = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_addFolderButton = nullptr;
    QPushButton *m_chooseFolderButton = nullptr;
    QPushButton *m_clearListButton = nullptr;
    QPushButton *m_loadSamplesButton = nullptr;
    QGroupBox *m_conversionFrame = nullptr;
    QGroupBox *m_autosizeFrame = nullptr;
    QGroupBox *m_saveFrame = nullptr;
    QGroupBox *m_outputFolderFrame = nullptr;
    QRadioButton *m_combineOption = nullptr;
    QRadioButton *m_separateOption = nullptr;
    QRadioButton *m_keepSizeOption = nullptr;
    QRadioButton *m_autosizeOption = nullptr;
    QRadioButton *m_saveToFolderOption = nullptr;
    QRadioButton *m_saveBesideOriginalOption = nullptr;
    QLineEdit *m_outputFolderEdit = nullptr;

    Platform &m_platform;
    SettingsStore &m_settings;
    QString m_applicationTitle;
    int m_mousePointer = Pointer::Default;
    std::optional<QCursor> m_handPointer;
    BusyState m_busy;
    // Requested when the window closes, so a scan in progress ends at its next step.
    std::stop_source m_closing;
    class RunAdapter;
    std::unique_ptr<RunAdapter> m_runAdapter;
    class FolderTreeAdapter;
    std::unique_ptr<FolderTreeAdapter> m_folderTree;
    QString m_lastBrowsedOutputFolder;
    bool m_outputFolderWriteFailing = false;
    QString m_startCaption;
    // Declared last, so the run's thread has ended before anything it reads is destroyed.
    std::unique_ptr<BackgroundRun> m_run;
};

// The title that message boxes without one of their own show: the product name less its last word.
QString applicationTitleFor(const QString &productName);

} // namespace kestrune
