#include "app/mainwindow.h"

#include "app/controlaccess.h"
#include "app/cursorfile.h"
#include "app/designedarea.h"
#include "app/samplefiles.h"
#include "app/settingsstore.h"
#include "app/textprogressbar.h"
#include "app/windowlook.h"
#include "app/windowplacement.h"
#include "convert/backgroundrun.h"
#include "convert/existingdocuments.h"
#include "convert/finalmessage.h"
#include "convert/recognitionlanguages.h"
#include "convert/runobserver.h"
#include "core/apperror.h"
#include "core/errorreport.h"
#include "core/makerinfo.h"
#include "document/documentwriter.h"
#include "filelist/filelistwidget.h"
#include "filelist/folderscan.h"
#include "filelist/foldertreeadder.h"
#include "filelist/listedpaths.h"
#include "filelist/opendialogresult.h"
#include "platform/platform.h"
#include "util/paths.h"
#include "util/twips.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrune {

namespace {

constexpr int ClientWidthTwips = 8040;
constexpr int ClientHeightTwips = 8115;
// The error number of a picture file that cannot be loaded.
constexpr int InvalidPicture = 481;
const QString IdleProgressText = QStringLiteral("Progress Bar");
// How long the progress bar says that files were passed over as listed already.
constexpr int NoticeMilliseconds = 5000;
// How often, and how many times, a window just shown looks whether its frame is known yet.
constexpr int FramePollMilliseconds = 20;
constexpr int FramePolls = 50;
// The least room the folder box keeps for a path, in average characters.
constexpr int FolderBoxLeastCharacters = 16;

QRect twips(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QFont windowFont()
{
    return designedFont(9);
}

QFont buttonFont()
{
    return designedFont(11.25);
}

// The message for a choice the settings store could not keep.
QString notStoredMessage(const AppError &failure)
{
    return failure.description() + QStringLiteral("\r\rThe choice holds until the program is closed.");
}

} // namespace

// Shows on this window what the conversion run tells, and keeps the run's choices in step with
// the controls, so that a run reads them, at its moments, without waiting for the window.
class MainWindow::RunAdapter : public RunObserver
{
public:
    explicit RunAdapter(MainWindow &window) : m_window(window)
    {
        // Every change, by hand or at start-up, reaches the choices at once; the list's, which
        // come one item at a time during a folder scan, once the window is idle again.
        const QAbstractItemModel *list = m_window.m_fileList->model();
        const auto files = [this] { filesChanged(); };
        QObject::connect(list, &QAbstractItemModel::rowsInserted, &m_context, files);
        QObject::connect(list, &QAbstractItemModel::rowsRemoved, &m_context, files);
        QObject::connect(list, &QAbstractItemModel::rowsMoved, &m_context, files);
        QObject::connect(list, &QAbstractItemModel::dataChanged, &m_context, files);
        QObject::connect(list, &QAbstractItemModel::modelReset, &m_context, files);
        QObject::connect(list, &QAbstractItemModel::layoutChanged, &m_context, files);
        const auto options = [this] { publishOptions(); };
        for (const QRadioButton *option : {m_window.m_combineOption, m_window.m_autosizeOption, m_window.m_saveToFolderOption, m_window.m_saveBesideOriginalOption})
            QObject::connect(option, &QRadioButton::toggled, &m_context, options);
        QObject::connect(m_window.m_outputFolderEdit, &QLineEdit::textChanged, &m_context, options);
        publishOptions();
        publishFiles();
    }

    // The run's request, with the list as it stands now.
    ConversionRequest request()
    {
        publishFiles();
        ConversionRequest request;
        request.choices = m_choices;
        try {
            request.bilevelPages = m_window.m_settings.bilevelPages();
        } catch (const AppError &) {
            // A store that cannot be read has been reported; the run keeps the default.
        }
        try {
            request.recognitionLanguage = m_window.m_settings.recogniseText();
            request.textPlacement = m_window.m_settings.recognisedTextPlacement();
        } catch (const AppError &) {
            // A store that cannot be read has been reported; the run makes pictures only.
        }
        return request;
    }

    void progressChanged(double percent, const QString &text) override
    {
        m_window.m_progressBar->setValue(qRound(percent));
        m_window.m_progressBar->setText(text);
    }
    void busyChanged(bool busy) override
    {
        m_window.m_busy.setRunBusy(busy);
        m_window.showBusyState();
    }
    void showMessage(const QString &text) override { m_window.showMessage(text); }
    // A run that will not start no longer offers to stop while it says why.
    void refused(const QString &text) override
    {
        m_window.m_startButton->setText(m_window.m_startCaption);
        m_window.showMessage(text);
    }
    // The closing box; a window that closed stops the run and is not asked to show it.
    void runEnded(const RunSummary &summary) override
    {
        // The run's work is over: the box must not stand over a button that still offers to stop.
        m_window.m_startButton->setText(m_window.m_startCaption);
        MessageBoxRequest request;
        request.text = finalMessage(summary);
        request.title = m_window.m_applicationTitle;
        request.icon = runSucceeded(summary) ? MessageIcon::None : MessageIcon::Warning;
        const QString folder = finalMessageFolder(summary);
        if (!folder.isEmpty())
            request.buttons = MessageButtons::OkOpenFolder;
        if (m_window.m_platform.messageBox(request) == MessageAnswer::OpenFolder
            && !m_window.m_platform.openWithDesktop(folder))
            m_window.showMessage(folderNotOpenedMessage(folder));
    }
    ExistingDocuments askAboutExistingDocuments(const QStringList &paths) override
    {
        MessageBoxRequest request;
        request.text = existingDocumentsQuestion(paths);
        request.title = m_window.m_applicationTitle;
        request.buttons = MessageButtons::ReplaceKeepBothCancel;
        request.icon = MessageIcon::Warning;
        switch (m_window.m_platform.messageBox(request)) {
        case MessageAnswer::Replace:
            return ExistingDocuments::Replace;
        case MessageAnswer::KeepBoth:
            return ExistingDocuments::KeepBoth;
        default:
            return ExistingDocuments::Cancel;
        }
    }

private:
    void publishOptions()
    {
        m_choices->setCombine(m_window.m_combineOption->isChecked());
        m_choices->setAutosize(m_window.m_autosizeOption->isChecked());
        m_choices->setDestination(m_window.m_saveToFolderOption->isChecked()   ? Destination::ChosenFolder
                                  : m_window.m_saveBesideOriginalOption->isChecked() ? Destination::BesideOriginal
                                                                : Destination::Nowhere);
        m_choices->setOutputFolder(m_window.m_outputFolderEdit->text());
    }
    void filesChanged()
    {
        if (std::exchange(m_filesPending, true))
            return;
        QMetaObject::invokeMethod(&m_context, [this] { publishFiles(); }, Qt::QueuedConnection);
    }
    void publishFiles()
    {
        m_filesPending = false;
        m_choices->setFiles(m_window.m_fileList->paths());
    }

    MainWindow &m_window;
    std::shared_ptr<RunChoices> m_choices = std::make_shared<RunChoices>();
    bool m_filesPending = false;
    // Holds the connections, so none reaches the adapter once it is gone.
    QObject m_context;
};

// Lets the folder scan remember its answers in the settings, fill the list and mark the window busy.
class MainWindow::FolderTreeAdapter : public FolderTreeTarget
{
public:
    explicit FolderTreeAdapter(MainWindow &window) : m_window(window) {}

    QString rememberedExtension(const QString &fallback) const override
    {
        return m_window.m_settings.read(SettingKey::Extension, fallback);
    }
    void rememberExtension(const QString &extension) override
    {
        m_window.m_settings.write(SettingKey::Extension, extension);
    }
    QString rememberedFolder() const override { return m_window.m_settings.read(SettingKey::LastFolder, QString()); }
    void rememberFolder(const QString &folder) override { m_window.m_settings.write(SettingKey::LastFolder, folder); }
    bool appendItem(const QString &path) override { return m_window.m_fileList->appendNew(path); }
    void reportAlreadyListed(int count) override { m_window.reportAlreadyListed(count); }
    void scanStarted() override
    {
        m_window.m_busy.scanStarted();
        m_window.showBusyState();
    }
    void scanEnded() override
    {
        m_window.m_busy.scanEnded();
        m_window.showBusyState();
    }

private:
    MainWindow &m_window;
};

QString applicationTitleFor(const QString &productName)
{
    QString title = productName;
    do {
        const qsizetype lastSpace = title.lastIndexOf(QLatin1Char(' '));
        // A one-word name has no last word to drop; it stays whole.
        if (lastSpace < 0)
            break;
        title.truncate(lastSpace);
    } while (title.size() > 40);
    return title;
}

MainWindow::MainWindow(Platform &platform, SettingsStore &settings, QWidget *parent)
    : QWidget(parent), m_platform(platform), m_settings(settings)
{
    createControls();
    wireControls();
    m_runAdapter = std::make_unique<RunAdapter>(*this);
    m_folderTree = std::make_unique<FolderTreeAdapter>(*this);
    m_run = std::make_unique<BackgroundRun>(m_platform, *m_runAdapter,
                                            [] { return std::make_unique<DocumentWriter>(); });
    connect(m_run.get(), &BackgroundRun::ended, this, &MainWindow::conversionRunEnded);
    // Esc stops a run as "Stop Converting" does; without a run it does nothing.
    auto *stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stop, &QShortcut::activated, this, [this] {
        if (m_run->isRunning())
            m_run->requestStop();
    });
}

MainWindow::~MainWindow() = default;

bool MainWindow::isConverting() const
{
    return m_run->isRunning();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    try {
        m_settings.setWindowGeometry(geometry());
    } catch (const AppError &) {
        // Only the window's place is lost; the program closes as asked without a box.
    }
    // Closing ends the program: a run in progress stops at its next page (a save in progress is
    // abandoned) and removes its working files, no half-made document is saved, and a folder scan
    // stops where it is.
    m_closing.request_stop();
    m_run->abandon();
    QWidget::closeEvent(event);
}

void MainWindow::watchPointerMoves(QWidget *control)
{
    control->setMouseTracking(true);
    control->installEventFilter(this);
    // A move a control leaves unhandled would travel on to its frame and the window, whose
    // own rule would then undo the control's.
    control->setAttribute(Qt::WA_NoMousePropagation);
}

void MainWindow::createControls()
{
    setObjectName(QStringLiteral("MainWindow"));
    setFont(windowFont());
    setAutoFillBackground(true);
    setPalette(designedPalette(palette()));

    // The menu bar stands above the designed client area, so every control keeps its designed
    // place inside that area.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(createMenuBar());
    m_area = new DesignedArea(QSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips)), this);
    m_area->setObjectName(QStringLiteral("ClientArea"));
    // Moves over the area's background are the window's own.
    m_area->setMouseTracking(true);
    layout->addWidget(m_area);

    m_focusStyle = new FocusFrameStyle();
    m_focusStyle->setParent(this);
    m_enterPresses = new EnterPressesButtons(this);

    // Below the list everything moves with the extra height; the list takes it.
    const Anchors wholeWidth{0, 1, 1, 1};
    const Anchors leftHalf{0, 0.5, 1, 1};
    const Anchors rightHalf{0.5, 1, 1, 1};
    const Anchors insideFrame{0, 1, 0, 0};

    auto makeButton = [this](QPushButton *&button, const char *name, const QString &caption, QRect geometry,
                             QWidget *container, Anchors anchors) {
        button = new QPushButton(caption, container);
        button->setObjectName(QLatin1String(name));
        button->setFont(buttonFont());
        button->setStyle(m_focusStyle);
        m_area->place(button, geometry, anchors);
        m_enterPresses->watch(button);
        watchPointerMoves(button);
    };
    auto makeFrame = [this](QGroupBox *&frame, const char *name, const QString &caption, QRect geometry,
                            QWidget *container, Anchors anchors) {
        frame = new QGroupBox(caption, container);
        frame->setObjectName(QLatin1String(name));
        m_area->place(frame, geometry, anchors);
        watchPointerMoves(frame);
    };
    auto makeOption = [this, insideFrame](QRadioButton *&option, const char *name, const QString &caption,
                                          QRect geometry, QGroupBox *container) {
        option = new QRadioButton(caption, container);
        option->setObjectName(QLatin1String(name));
        option->setStyle(m_focusStyle);
        // The design widths leave room for the caption beside a Windows indicator; other styles
        // draw a wider one, so the button grows to its caption where its frame has room.
        const int room = container->width() - geometry.left();
        geometry.setWidth(std::clamp(option->sizeHint().width(), geometry.width(), std::max(room, geometry.width())));
        m_area->place(option, geometry, insideFrame);
        m_enterPresses->watch(option);
        watchPointerMoves(option);
    };

    m_fileList = new FileListWidget(m_platform, m_area);
    m_fileList->setObjectName(QStringLiteral("fileList"));
    m_fileList->setPointerLoader([](const QString &path) { return readCursorFile(path).cursor(); });
    m_area->place(m_fileList, twips(120, 120, 7800, 1815), {0, 1, 0, 1});

    m_progressBar = new TextProgressBar(m_area);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_area->place(m_progressBar, twips(120, 7605, 7800, 405), wholeWidth);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(true);
    m_progressBar->setAlignment(Qt::AlignCenter);
    m_progressBar->setIdleText(IdleProgressText);
    m_progressBar->setText(IdleProgressText);

    // Each caption carries an Alt key of its own; O and H open the menus.
    makeButton(m_addFilesButton, "addFilesButton", QStringLiteral("&Add TIFF File(s)"), twips(120, 2030, 3840, 405), m_area,
               leftHalf);
    makeButton(m_addFolderButton, "addFolderButton", QStringLiteral("Add All TIFF File(s) In &Folder"),
               twips(4080, 2030, 3840, 405), m_area, rightHalf);
    makeButton(m_startButton, "startButton", QStringLiteral("&Start Converting"), twips(120, 7080, 7800, 405), m_area,
               wholeWidth);
    makeButton(m_clearListButton, "clearListButton", QStringLiteral("&Clear List"), twips(120, 2540, 3840, 405), m_area,
               leftHalf);
    makeButton(m_loadSamplesButton, "loadSamplesButton", QStringLiteral("&Load Sample/Example Files"),
               twips(4080, 2540, 3840, 405), m_area, rightHalf);

    makeFrame(m_conversionFrame, "conversionFrame", QStringLiteral("Conversion Option"), twips(120, 3000, 7800, 1035), m_area, wholeWidth);
    makeOption(m_combineOption, "combineOption", QStringLiteral("Combine all TIFF files to one &Word document"),
               twips(240, 300, 4380, 225), m_conversionFrame);
    makeOption(m_separateOption, "separateOption", QStringLiteral("&Put each TIFF file in it's own Word document"),
               twips(240, 650, 4125, 225), m_conversionFrame);

    makeFrame(m_autosizeFrame, "autosizeFrame", QStringLiteral("Autosize Option"), twips(120, 4080, 7800, 1035), m_area, wholeWidth);
    makeOption(m_keepSizeOption, "keepSizeOption", QStringLiteral("&Do not autosize TIFF dimensions"), twips(240, 300, 4380, 225),
               m_autosizeFrame);
    makeOption(m_autosizeOption, "autosizeOption", QStringLiteral("A&utosize TIFF dimensions so that it fits on one page"),
               twips(240, 650, 5565, 225), m_autosizeFrame);

    makeFrame(m_saveFrame, "saveFrame", QStringLiteral("Save Option"), twips(120, 5145, 7800, 1815), m_area, wholeWidth);
    makeOption(m_saveToFolderOption, "saveToFolderOption", QStringLiteral("Save &results to this folder:"), twips(240, 300, 3615, 255),
               m_saveFrame);
    makeFrame(m_outputFolderFrame, "outputFolderFrame", QString(), twips(480, 510, 6840, 810), m_saveFrame, insideFrame);
    m_outputFolderFrame->setFlat(true);
    m_outputFolderEdit = new QLineEdit(m_outputFolderFrame);
    m_outputFolderEdit->setObjectName(QStringLiteral("outputFolderEdit"));
    m_area->place(m_outputFolderEdit, twips(240, 300, 5670, 345), insideFrame);
    watchPointerMoves(m_outputFolderEdit);
    // "..." has no letter to underline; Alt+. presses it.
    makeButton(m_chooseFolderButton, "chooseFolderButton", QStringLiteral("&..."), twips(6000, 300, 600, 345), m_outputFolderFrame, {1, 1, 0, 0});
    m_chooseFolderButton->setToolTip(QStringLiteral("Choose output folder (Alt+.)"));
    makeOption(m_saveBesideOriginalOption, "saveBesideOriginalOption", QStringLiteral("Save results in folder of ori&ginal file"),
               twips(240, 1410, 3615, 255), m_saveFrame);

    // The designed selections; start-up replaces them with the stored ones.
    m_combineOption->setChecked(true);
    m_keepSizeOption->setChecked(true);
    m_saveToFolderOption->setChecked(true);

    // Tab order as designed: list, progress bar, buttons, then the option groups.
    const QList<QWidget *> tabOrder{m_fileList, m_progressBar, m_addFilesButton, m_addFolderButton, m_startButton, m_clearListButton,
                                    m_loadSamplesButton, m_separateOption, m_combineOption, m_keepSizeOption, m_autosizeOption, m_saveBesideOriginalOption, m_saveToFolderOption, m_outputFolderEdit,
                                    m_chooseFolderButton};
    for (qsizetype i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i), tabOrder.at(i + 1));

    describeControls(*this);
    m_area->setMinimumExtra(leastExtraSize());
    resize(sizeHint());
    setMouseTracking(true);
}

QSize MainWindow::leastExtraSize() const
{
    // Every caption stays whole: buttons and options at their captions' width, frames at their
    // titles', the folder box with room for a short path.
    int width = std::numeric_limits<int>::min();
    const auto need = [&](const QWidget *control, int neededWidth) {
        width = std::max(width, m_area->leastExtraWidthFor(control, neededWidth));
    };
    for (const QPushButton *button : {m_addFilesButton, m_addFolderButton, m_startButton, m_clearListButton, m_loadSamplesButton})
        need(button, button->sizeHint().width());
    for (const QRadioButton *option : {m_combineOption, m_separateOption, m_keepSizeOption, m_autosizeOption, m_saveToFolderOption, m_saveBesideOriginalOption})
        need(option, option->sizeHint().width());
    for (const QGroupBox *frame : {m_conversionFrame, m_autosizeFrame, m_saveFrame}) {
        const QFontMetrics metrics(frame->font());
        need(frame, metrics.horizontalAdvance(frame->title()) + 2 * metrics.averageCharWidth());
    }
    need(m_outputFolderEdit, m_outputFolderEdit->fontMetrics().averageCharWidth() * FolderBoxLeastCharacters);
    // The list keeps its header and one row in sight.
    const int leastListHeight = m_fileList->header()->sizeHint().height() + m_fileList->fontMetrics().height() + 8
        + 2 * m_fileList->frameWidth();
    return QSize(width, leastListHeight - twipsToPixels(1815));
}

QMenuBar *MainWindow::createMenuBar()
{
    auto *menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MenuBar"));
    QMenu *options = menuBar->addMenu(QStringLiteral("&Options"));
    options->setObjectName(QStringLiteral("OptionsMenu"));
    m_losslessBilevel = options->addAction(QStringLiteral("&Lossless black-and-white and palette pages"));
    m_losslessBilevel->setObjectName(QStringLiteral("LosslessBilevelPages"));
    m_losslessBilevel->setCheckable(true);
    m_losslessBilevel->setStatusTip(QStringLiteral("Store black-and-white pages as lossless PNG pictures"));
    m_recogniseText = options->addMenu(QStringLiteral("Recognise &Text"));
    m_recogniseText->setObjectName(QStringLiteral("RecogniseTextMenu"));
    m_recogniseTextChoices = new QActionGroup(m_recogniseText);
    m_recogniseTextChoices->setExclusive(true);
    m_textPlacementChoices = new QActionGroup(m_recogniseText);
    m_textPlacementChoices->setExclusive(true);
    QMenu *help = menuBar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    // Menus open as windows of their own, which take neither the window's font nor its colours.
    for (QMenu *menu : {options, m_recogniseText, help}) {
        menu->setFont(windowFont());
        menu->setPalette(designedPalette(menu->palette()));
    }
    QAction *about = help->addAction(QStringLiteral("&About Kestrune"));
    about->setObjectName(QStringLiteral("AboutKestrune"));
    connect(m_losslessBilevel, &QAction::triggered, this, &MainWindow::losslessBilevelPagesToggled);
    connect(m_recogniseTextChoices, &QActionGroup::triggered, this, &MainWindow::recognitionLanguageChosen);
    connect(m_textPlacementChoices, &QActionGroup::triggered, this, &MainWindow::textPlacementChosen);
    connect(about, &QAction::triggered, this, &MainWindow::showAbout);
    return menuBar;
}

void MainWindow::placeOnScreen()
{
    std::optional<QRect> remembered;
    try {
        remembered = m_settings.windowGeometry();
    } catch (const AppError &) {
        // A store that cannot be read is reported by the start-up steps; the window opens at its
        // designed place.
    }
    QList<QRect> areas;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        areas.append(primary->availableGeometry());
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            areas.append(screen->availableGeometry());
    }
    setGeometry(windowPlacement(remembered, areas, sizeHint(), minimumSizeHint(), windowFrameMargins()));
}

QMargins MainWindow::windowFrameMargins() const
{
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_placedWithFrame)
        return;
    m_placedWithFrame = true;
    // The frame the desktop draws is known only once the window manager has taken the window,
    // a little after it is shown; until then the frame is the window itself. The window looks
    // until its frame is known (for a second at most), and one that then reaches beyond the
    // available area, its title bar above the screen say, is placed again with its frame.
    auto *framePoll = new QTimer(this);
    framePoll->setInterval(FramePollMilliseconds);
    connect(framePoll, &QTimer::timeout, this, [this, framePoll, polls = 0]() mutable {
        if (frameGeometry() == geometry() && ++polls < FramePolls)
            return;
        framePoll->stop();
        framePoll->deleteLater();
        const QScreen *current = screen();
        if (current && !current->availableGeometry().contains(frameGeometry()))
            placeOnScreen();
    });
    framePoll->start();
}

void MainWindow::reportAlreadyListed(int count)
{
    if (!isConverting())
        m_progressBar->showNotice(alreadyListedNotice(count), NoticeMilliseconds);
}

void MainWindow::showBilevelPagesSetting()
{
    try {
        m_losslessBilevel->setChecked(m_settings.bilevelPages() == BilevelFormat::Png);
    } catch (const AppError &) {
        // The steps before have reported the store; the menu shows the default.
    }
}

void MainWindow::losslessBilevelPagesToggled()
{
    try {
        m_settings.setBilevelPages(m_losslessBilevel->isChecked() ? BilevelFormat::Png : BilevelFormat::Jpeg);
    } catch (const AppError &failure) {
        showMessage(notStoredMessage(failure));
    }
}

void MainWindow::showRecogniseTextSetting()
{
    QString stored;
    try {
        stored = m_settings.recogniseText();
    } catch (const AppError &) {
        // The steps before have reported the store; the menu shows the default.
    }
    QStringList languages = installedLanguages();
    // A stored language whose data has gone is shown as chosen; a run then says what to install.
    if (!stored.isEmpty() && !languages.contains(stored))
        languages.append(stored);
    m_recogniseText->clear();
    const auto addChoice = [this](const QString &text, const QString &language, bool chosen) {
        QAction *choice = m_recogniseText->addAction(text);
        choice->setObjectName(QStringLiteral("RecogniseText_") + (language.isEmpty() ? RecogniseTextOff : language));
        choice->setData(language);
        choice->setCheckable(true);
        choice->setChecked(chosen);
        m_recogniseTextChoices->addAction(choice);
    };
    addChoice(QStringLiteral("&Off"), QString(), stored.isEmpty());
    for (const QString &language : std::as_const(languages))
        addChoice(language, language, language == stored);

    TextPlacement placement = DefaultTextPlacement;
    try {
        placement = m_settings.recognisedTextPlacement();
    } catch (const AppError &) {
        // Reported with the language above; the menu shows the default.
    }
    m_recogniseText->addSeparator();
    const auto addPlacement = [&](const QString &text, TextPlacement choicePlacement) {
        QAction *choice = m_recogniseText->addAction(text);
        choice->setObjectName(QStringLiteral("TextPlacement_") + textPlacementName(choicePlacement));
        choice->setData(textPlacementName(choicePlacement));
        choice->setCheckable(true);
        choice->setChecked(choicePlacement == placement);
        m_textPlacementChoices->addAction(choice);
    };
    addPlacement(QStringLiteral("Text &after each page"), TextPlacement::AfterPage);
    addPlacement(QStringLiteral("Text &under each page picture"), TextPlacement::UnderPicture);
}

void MainWindow::recognitionLanguageChosen(QAction *choice)
{
    try {
        m_settings.setRecogniseText(choice->data().toString());
    } catch (const AppError &failure) {
        showMessage(notStoredMessage(failure));
    }
}

void MainWindow::textPlacementChosen(QAction *choice)
{
    try {
        m_settings.setRecognisedTextPlacement(parseTextPlacement(choice->data().toString()).value_or(DefaultTextPlacement));
    } catch (const AppError &failure) {
        showMessage(notStoredMessage(failure));
    }
}

void MainWindow::showAbout()
{
    MessageBoxRequest request;
    request.title = QStringLiteral("About %1").arg(QLatin1String(MakerInfo::ProductName));
    request.text = QStringLiteral("%1 %2\r\rTurns TIFF files into Word documents, one picture per page.\r\r%3")
                       .arg(QLatin1String(MakerInfo::ProductName), QStringLiteral(KESTRUNE_VERSION),
                            QLatin1String(MakerInfo::Licence));
    request.link = QLatin1String(MakerInfo::HomePageAddress);
    m_platform.messageBox(request);
}

void MainWindow::wireControls()
{
    connect(m_addFilesButton, &QPushButton::clicked, this, &MainWindow::addFiles);
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::startOrStopConverting);
    connect(m_addFolderButton, &QPushButton::clicked, this, &MainWindow::addFolderTree);
    connect(m_chooseFolderButton, &QPushButton::clicked, this, &MainWindow::chooseOutputFolder);
    connect(m_clearListButton, &QPushButton::clicked, this, &MainWindow::clearList);
    connect(m_loadSamplesButton, &QPushButton::clicked, this, &MainWindow::loadSamples);
    connect(m_combineOption, &QRadioButton::clicked, this, &MainWindow::conversionModeChosen);
    connect(m_separateOption, &QRadioButton::clicked, this, &MainWindow::conversionModeChosen);
    connect(m_keepSizeOption, &QRadioButton::clicked, this, &MainWindow::autosizeChosen);
    connect(m_autosizeOption, &QRadioButton::clicked, this, &MainWindow::autosizeChosen);
    connect(m_saveToFolderOption, &QRadioButton::clicked, this, &MainWindow::saveOptionChosen);
    connect(m_saveBesideOriginalOption, &QRadioButton::clicked, this, &MainWindow::saveOptionChosen);
    connect(m_outputFolderEdit, &QLineEdit::textChanged, this, &MainWindow::outputFolderEdited);

    connect(m_fileList, &FileListWidget::pointerMovedOverList, this, [this] {
        if (m_mousePointer != Pointer::Hourglass)
            setMousePointer(Pointer::Default);
    });
    connect(m_fileList, &FileListWidget::pathsDropped, this, &MainWindow::addDroppedPaths);
}

void MainWindow::startUp()
{
    ReportingProcedure proc(m_platform, Location::StartUp);
    proc.step(100, [&] {
        setWindowTitle(QLatin1String(MakerInfo::ProductName));
        setWindowIcon(QIcon(QStringLiteral(":/kestrune/kestrune.png")));
        m_applicationTitle = applicationTitleFor(QLatin1String(MakerInfo::ProductName));
    });
    if (proc.condition(104, [&] { return fileExists(m_platform.programFolderItem(QStringLiteral("HAND-M.CUR"))); }))
        proc.step(106, [&] { loadHandPointer(); });
    proc.step(108, [&] { openHomePageAtRandom(); });
    proc.step(110, [&] {
        if (m_settings.read(SettingKey::Snapshot, QString()).isEmpty())
            recordSampleFiles(m_platform, m_settings);
    });
    proc.step(130, [&] {
        if (m_settings.read(SettingKey::Snapshot, QString()).isEmpty())
            recordSampleFiles(m_platform, m_settings);
    });
    proc.step(132, [&] { m_fileList->createColumn(); });
    proc.step(136, [&] {
        // The desktop is only asked for when there is no stored folder to show.
        m_outputFolderEdit->setText(m_settings.contains(SettingKey::OutputFolder) ? m_settings.read(SettingKey::OutputFolder, QString())
                                                              : desktopFolderWithSlash());
    });
    const struct {
        int line;
        QRadioButton *button;
        SettingKey key;
        const char *defaultText;
        void (MainWindow::*click)();
    } options[] = {
        {138, m_combineOption, SettingKey::CombineFiles, "1", &MainWindow::conversionModeChosen},
        {140, m_separateOption, SettingKey::SeparateFiles, "0", &MainWindow::conversionModeChosen},
        {142, m_keepSizeOption, SettingKey::KeepPictureSize, "1", &MainWindow::autosizeChosen},
        {144, m_autosizeOption, SettingKey::AutosizePictures, "0", &MainWindow::autosizeChosen},
        {146, m_saveToFolderOption, SettingKey::SaveToFolder, "1", &MainWindow::saveOptionChosen},
        {148, m_saveBesideOriginalOption, SettingKey::SaveBesideOriginal, "0", &MainWindow::saveOptionChosen},
    };
    for (const auto &option : options) {
        proc.step(option.line, [&] {
            restoreOption(option.button, m_settings.read(option.key, QLatin1String(option.defaultText)), option.click);
        });
    }
    proc.step(150, [&] { m_outputFolderFrame->setEnabled(m_saveToFolderOption->isChecked()); });
    showBilevelPagesSetting();
    showRecogniseTextSetting();
    placeOnScreen();
}

void MainWindow::restoreOption(QRadioButton *button, const QString &storedText, void (MainWindow::*click)())
{
    const bool selected = optionTextToBool(storedText);
    if (selected) {
        const bool wasSelected = button->isChecked();
        button->setChecked(true);
        if (!wasSelected)
            (this->*click)();
        return;
    }
    // An exclusive button cannot be cleared directly; a hand-edited store may clear both of a pair.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

void MainWindow::loadHandPointer()
{
    const CursorPicture picture = readCursorFile(m_platform.programFolderItem(QStringLiteral("HAND-M.CUR")));
    if (picture.isNull())
        throw AppError(InvalidPicture, picture.errorString);
    // The pointer's tip is the file's own hotspot, not the picture's corner.
    m_handPointer = picture.cursor();
}

void MainWindow::openHomePageAtRandom()
{
    const int n = static_cast<int>(std::floor(m_platform.random() * 100)) + 1;
    if (n != 7)
        return;
    if (!m_platform.openWithDesktop(QLatin1String(MakerInfo::HomePageAddress)))
        throw AppError(ErrorNumber::FileNotFound, QStringLiteral("Cannot open the home page %1")
                                                      .arg(QLatin1String(MakerInfo::HomePageAddress)));
}

QString MainWindow::desktopFolderWithSlash()
{
    const QString desktop = m_platform.desktopFolder();
    if (desktop.isEmpty())
        throw AppError(ErrorNumber::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    return desktop.endsWith(pathSeparator()) ? desktop : desktop + pathSeparator();
}

void MainWindow::setMousePointer(int value)
{
    m_mousePointer = value;
    m_fileList->setBusy(value == Pointer::Hourglass);
    switch (value) {
    case Pointer::Hourglass:
        setCursor(Qt::WaitCursor);
        break;
    case Pointer::Custom:
        // Without HAND-M.CUR the custom pointer has no picture and shows the standard arrow.
        setCursor(m_handPointer.value_or(QCursor(Qt::ArrowCursor)));
        break;
    default:
        unsetCursor();
        break;
    }
}

void MainWindow::showBusyState()
{
    setMousePointer(m_busy.isBusy() ? Pointer::Hourglass : Pointer::Default);
}

void MainWindow::updatePointer(bool overPushButton)
{
    if (m_mousePointer == Pointer::Hourglass)
        return;
    setMousePointer(overPushButton ? Pointer::Custom : Pointer::Default);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    updatePointer(false);
    QWidget::mouseMoveEvent(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const bool isButton = qobject_cast<QPushButton *>(watched) != nullptr;
    // m_saveFrame answers a press only; its two option buttons answer nothing, and neither does a
    // control that is disabled (m_outputFolderFrame and its controls while "Save results in folder..." holds).
    const auto *control = qobject_cast<QWidget *>(watched);
    if (!control || !control->isEnabled())
        return QWidget::eventFilter(watched, event);
    const bool answersMoves = watched != m_saveFrame && watched != m_saveToFolderOption && watched != m_saveBesideOriginalOption;
    if (event->type() == QEvent::MouseMove && answersMoves)
        updatePointer(isButton);
    else if (event->type() == QEvent::MouseButtonPress && watched == m_saveFrame)
        updatePointer(false);
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showMessage(const QString &text)
{
    MessageBoxRequest request;
    request.text = text;
    request.title = m_applicationTitle;
    m_platform.messageBox(request);
}

void MainWindow::appendToList(const QStringList &paths)
{
    AddCount count;
    for (const QString &path : paths)
        count.count(m_fileList->appendNew(path));
    if (count.alreadyListed > 0)
        reportAlreadyListed(count.alreadyListed);
}

void MainWindow::addFiles()
{
    ReportingProcedure proc(m_platform, Location::AddFiles);
    QString resultText;
    OpenFileRequest request;
    request.title = QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
    request.filter = QStringLiteral("TIFF Files (*.tif*)");
    request.multiSelect = true;
    proc.step(100, [&] { resultText = openDialogResultText(m_platform.openFiles(request)); });
    if (resultText.isEmpty())
        return;
    QStringList paths;
    try {
        paths = pathsFromOpenDialogResult(resultText);
    } catch (const AppError &) {
        // The selection did not fit the dialog's buffer, its one way to fail.
        showMessage(QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
        return;
    }
    proc.step(102, [&] { appendToList(paths); });
}

void MainWindow::clearList()
{
    ReportingProcedure proc(m_platform, Location::ClearList);
    proc.step(100, [&] {
        if (m_mousePointer != Pointer::Hourglass)
            m_fileList->clear();
    });
}

void MainWindow::loadSamples()
{
    ReportingProcedure proc(m_platform, Location::LoadSamples);
    proc.step(100, [&] {
        for (const QString &path : sampleFilesToAdd(m_settings, m_fileList->paths()))
            m_fileList->appendNew(path);
        MessageBoxRequest question;
        question.text = QStringLiteral("Would you like this software to open the folder where these sample files "
                                       "are stored (so that you can view them before working with them)?");
        question.title = m_applicationTitle;
        question.buttons = MessageButtons::YesNo;
        question.defaultAnswer = MessageAnswer::Yes;
        if (m_platform.messageBox(question) == MessageAnswer::Yes) {
            // The outcome is not reported: the folder is only offered for a look.
            m_platform.openWithDesktop(m_platform.programFolderItem(QStringLiteral("Samples")));
        }
    });
}

void MainWindow::writeOptionPair(SettingKey firstKey, QRadioButton *first, SettingKey secondKey, QRadioButton *second)
{
    // Option handlers are no reporting procedures: a choice the store cannot keep is said once,
    // and the window goes on with the choice on screen.
    try {
        m_settings.writeOptionPair(firstKey, first->isChecked(), secondKey, second->isChecked());
    } catch (const AppError &failure) {
        showMessage(notStoredMessage(failure));
    }
}

void MainWindow::conversionModeChosen()
{
    writeOptionPair(SettingKey::CombineFiles, m_combineOption, SettingKey::SeparateFiles, m_separateOption);
}

void MainWindow::autosizeChosen()
{
    writeOptionPair(SettingKey::KeepPictureSize, m_keepSizeOption, SettingKey::AutosizePictures, m_autosizeOption);
}

void MainWindow::saveOptionChosen()
{
    writeOptionPair(SettingKey::SaveToFolder, m_saveToFolderOption, SettingKey::SaveBesideOriginal, m_saveBesideOriginalOption);
    m_outputFolderFrame->setEnabled(m_saveToFolderOption->isChecked());
}

void MainWindow::outputFolderEdited()
{
    // Every keystroke is stored; a store that refuses is said once, not at every keystroke,
    // until a write succeeds again.
    try {
        m_settings.write(SettingKey::OutputFolder, m_outputFolderEdit->text());
        m_outputFolderWriteFailing = false;
    } catch (const AppError &failure) {
        if (!m_outputFolderWriteFailing)
            showMessage(notStoredMessage(failure));
        m_outputFolderWriteFailing = true;
    }
}

void MainWindow::chooseOutputFolder()
{
    ReportingProcedure proc(m_platform, Location::ChooseOutputFolder);
    proc.step(100, [&] { m_lastBrowsedOutputFolder = m_settings.read(SettingKey::LastFolderDot, QString()); });
    QString chosen;
    proc.step(102, [&] {
        chosen = m_platform.browseForFolder(QStringLiteral("Please select folder:"), m_lastBrowsedOutputFolder);
    });
    if (chosen.isEmpty())
        return;
    proc.step(104, [&] {
        m_lastBrowsedOutputFolder = chosen;
        m_settings.write(SettingKey::LastFolderDot, chosen);
    });
    proc.step(106, [&] { m_outputFolderEdit->setText(chosen.endsWith(pathSeparator()) ? chosen : chosen + pathSeparator()); });
}

void MainWindow::startOrStopConverting()
{
    // During a run the button reads "Stop Converting".
    if (m_run->isRunning()) {
        m_run->requestStop();
        return;
    }
    m_startCaption = m_startButton->text();
    // Alt+S starts a run and stops it again.
    m_startButton->setText(QStringLiteral("&Stop Converting"));
    m_run->start(m_runAdapter->request());
}

void MainWindow::conversionRunEnded()
{
    m_startButton->setText(m_startCaption);
    emit conversionEnded();
}

void MainWindow::addFolderTree()
{
    kestrune::addFolderTree(m_platform, *m_folderTree, m_applicationTitle, m_closing.get_token());
}

void MainWindow::addDroppedPaths(const QStringList &paths)
{
    const auto append = [this](const QString &path) { return m_fileList->appendNew(path); };
    const AddCount count = kestrune::addDroppedPaths(paths, m_platform, append, m_closing.get_token());
    if (count.alreadyListed > 0)
        reportAlreadyListed(count.alreadyListed);
    if (!count.unreadableFolders.isEmpty())
        showMessage(unreadableFoldersText(count.unreadableFolders));
}

} // namespace kestrune
