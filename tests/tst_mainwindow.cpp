/*
 * Drives the main window against the fixture's scripted platform and a settings store in a
 * temporary folder, and checks what a user would meet: start-up from an empty, stored or damaged
 * store, the pointer rules, fonts and captions, anchoring on resize, window placement, keyboard
 * and accessibility, the menus and the file list. Most tests build a MainWindow on m_platform and
 * m_settings, call startUp, and then find controls by object name. Message boxes, opened targets,
 * dialogs and browsers are recorded on the scripted platform instead of being shown, and dialog
 * answers are queued on it before the call that asks. Stored values are read back either through
 * the store or straight from its INI file with QSettings, so the text written, such as "True", is
 * what gets compared.
 */
#include "app/cursorfile.h"
#include "app/mainwindow.h"
#include "app/samplefiles.h"
#include "app/settingsstore.h"
#include "app/windowlook.h"
#include "app/windowplacement.h"
#include "core/errorreport.h"
#include "filelist/filelistwidget.h"
#include "fixtures/fileaccessoverride.h"
#include "fixtures/scriptedplatform.h"
#include "fixtures/windowfixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <optional>

using namespace kestrune;

// Lets std::optional<QRect> be used as a QTest data column in windowPlacement_data.
Q_DECLARE_METATYPE(std::optional<QRect>)

namespace {
// Expected paths are written with forward slashes and passed through this, so the same rows hold
// on platforms with other separators.
QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// How the settings file of a damaged-store row is reached.
enum StoreAccess { Writable, ReadOnly, Unreadable, Folder };

// Returns an empty array both for an empty file and for one that cannot be opened, so comparing
// two calls only shows whether the readable content changed.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The option buttons in the order of their stored keys, "Option1" to "Option6".
const QStringList OptionButtons{"combineOption",  "separateOption",     "keepSizeOption",
                                "autosizeOption", "saveToFolderOption", "saveBesideOriginalOption"};

// The key an option button's choice is stored under.
QString storedKeyOf(const QString &button)
{
    // Maps a button name to its key by position in OptionButtons, e.g. "saveToFolderOption" gives
    // "Option5"; a name not in the list gives "Option0".
    return QStringLiteral("Option%1").arg(OptionButtons.indexOf(button) + 1);
}

// The numbers of the selected option buttons, "1 3 5" for the designed choice.
QString selectedOptions(const QWidget &form)
{
    QStringList numbers;
    // Walks the six buttons in key order, so the numbers come out ascending and the result
    // compares with the data rows as plain text.
    for (int i = 1; i <= 6; ++i) {
        if (form.findChild<QRadioButton *>(OptionButtons.at(i - 1))->isChecked())
            numbers << QString::number(i);
    }
    return numbers.join(' ');
}

QRect twipsRect(int left, int top, int width, int height)
{
    // Converts twips to pixels at 15 twips per pixel, which is 1440 twips per inch at 96 pixels
    // per inch, truncating: 7800 by 1815 becomes 520 by 121.
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

// How a control follows a window grown beyond its designed size.
enum Anchoring {
    StretchesBothWays,   // the list: all the extra width and height
    WholeWidthBelowList, // down by the extra height, all the extra width
    LeftHalfBelowList,   // down by the extra height, half the extra width
    RightHalfBelowList,  // down by the extra height, right by half the extra width, half of it
    WholeWidthInFrame,   // in place, all the extra width
    RightEdgeInFrame,    // right by the extra width
};

// Computes where a control should be after the window grows by extra, from its rectangle before.
// With extra 100 by 80 the half is 50, so a RightHalfBelowList button at x 272 moves to 322, down
// by 80, and gets 50 wider.
QRect followed(const QRect &designed, Anchoring anchoring, QSize extra)
{
    // Integer division, so an odd extra width would split unevenly; the resize test grows by an
    // even 100.
    const int half = extra.width() / 2;
    switch (anchoring) {
    case StretchesBothWays: return designed.adjusted(0, 0, extra.width(), extra.height());
    case WholeWidthBelowList: return designed.translated(0, extra.height()).adjusted(0, 0, extra.width(), 0);
    case LeftHalfBelowList: return designed.translated(0, extra.height()).adjusted(0, 0, half, 0);
    case RightHalfBelowList: return designed.translated(half, extra.height()).adjusted(0, 0, half, 0);
    case WholeWidthInFrame: return designed.adjusted(0, 0, extra.width(), 0);
    case RightEdgeInFrame: return designed.translated(extra.width(), 0);
    }
    // Only reached for a value outside the enum, giving a null rectangle that no control geometry
    // equals.
    return {};
}

// The strongest contrast against white among the pixels that differ between two pictures.
double strongestContrastOfChange(const QImage &before, const QImage &after)
{
    // Relative luminance of a colour, with each sRGB channel linearised before weighting, as used
    // in contrast ratios.
    const auto luminance = [](QColor colour) {
        const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    // Starts at 1, the ratio of white against white, so two identical pictures give 1 and fail any
    // 3:1 check.
    double strongest = 1.0;
    // Walks the size of after; both pictures are grabs of the same button, so before has the same
    // size.
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < after.width(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                strongest = std::max(strongest, 1.05 / (luminance(after.pixelColor(x, y)) + 0.05));
        }
    }
    return strongest;
}
}

// WindowFixture supplies m_platform, m_settings and m_dir; init calls resetFixture before every
// test and fails the test when it returns false.
class MainWindowTest : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(resetFixture()); }

    // With an empty store the window shows the designed title and choices 1 3 5, the output folder
    // frame enabled, and nothing shown or opened.
    void startupWithEmptyStore()
    {
        MainWindow form(*m_platform, *m_settings);
        form.startUp();

        QCOMPARE(form.windowTitle(), QStringLiteral("Kestrune"));
        QCOMPARE(form.applicationTitle(), QStringLiteral("Kestrune"));
        QVERIFY(control<QRadioButton>(form, "combineOption")->isChecked() && !control<QRadioButton>(form, "separateOption")->isChecked());
        QVERIFY(control<QRadioButton>(form, "keepSizeOption")->isChecked() && !control<QRadioButton>(form, "autosizeOption")->isChecked());
        QVERIFY(control<QRadioButton>(form, "saveToFolderOption")->isChecked() && !control<QRadioButton>(form, "saveBesideOriginalOption")->isChecked());
        QVERIFY(control<QGroupBox>(form, "outputFolderFrame")->isEnabled());
        // The default output folder is the platform's desktop with a trailing separator, and
        // start-up writes that default into the store as well.
        const QString desktopWithSlash = m_platform->desktop + QDir::separator();
        QCOMPARE(control<QLineEdit>(form, "outputFolderEdit")->text(), desktopWithSlash);
        QCOMPARE(m_settings->read(SettingKey::OutputFolder, "unset"), desktopWithSlash);
        QCOMPARE(control<FileListWidget>(form, "fileList")->headerItem()->text(0), QStringLiteral("TIFF File(s)"));
        // The list's one column is 7000 twips wide, which truncates to 466 pixels.
        QCOMPARE(control<FileListWidget>(form, "fileList")->columnWidth(0), 7000 / 15);
        QVERIFY(m_platform->shownMessages.isEmpty());
        QVERIFY(m_platform->openedTargets.isEmpty());
    }

    void startupRestoresStoredOptions_data()
    {
        QTest::addColumn<QStringList>("stored");   // key=value pairs
        QTest::addColumn<QString>("selected");     // expected selected buttons, by number
        QTest::addColumn<bool>("frame6Enabled");
        // Only the listed keys are written, the rest keep their defaults: Option2=True selects 2,
        // and 3 and 5 are defaults.
        QTest::newRow("separate, to folder") << QStringList{"Option1=False", "Option2=True", "Option5=True"}
                                              << "2 3 5" << true;
        // Option6=True turns off Option5 and disables the output folder frame; Option4=True
        // selects autosize, which wins over Option3=False.
        QTest::newRow("beside original") << QStringList{"Option5=False", "Option6=True", "Option4=True",
                                                        "Option3=False"}
                                         << "1 4 6" << false;
        // Both buttons of the first pair stored False leaves that pair with no selection, so only
        // 3 and 5 show.
        QTest::newRow("hand-edited: neither of a pair") << QStringList{"Option1=False", "Option2=False"}
                                                        << "3 5" << true;
        // Stored values convert as booleans: 0 is false, -1 is true, and the word true is accepted
        // in any letter case, so Option2=-1 and Option6=tRUE select 2 and 6.
        QTest::newRow("numbers and letter case") << QStringList{"Option1=0", "Option2=-1", "Option6=tRUE",
                                                                "Option5=false"}
                                                 << "2 3 6" << false;
    }

    void startupRestoresStoredOptions()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, selected);
        QFETCH(bool, frame6Enabled);
        const SettingKey keys[] = {SettingKey::CombineFiles, SettingKey::SeparateFiles, SettingKey::KeepPictureSize,
                                   SettingKey::AutosizePictures, SettingKey::SaveToFolder, SettingKey::SaveBesideOriginal};
        for (const QString &pair : stored) {
            // The option number is the seventh character of "OptionN=value", which holds for the
            // single-digit keys used here; the value is everything after the first =.
            const int number = pair.mid(6, 1).toInt();
            m_settings->write(keys[number - 1], pair.section('=', 1));
        }

        MainWindow form(*m_platform, *m_settings);
        form.startUp();

        const QRadioButton *buttons[] = {control<QRadioButton>(form, "combineOption"), control<QRadioButton>(form, "separateOption"), control<QRadioButton>(form, "keepSizeOption"),
                                         control<QRadioButton>(form, "autosizeOption"), control<QRadioButton>(form, "saveToFolderOption"), control<QRadioButton>(form, "saveBesideOriginalOption")};
        QStringList actual;
        for (int i = 0; i < 6; ++i) {
            if (buttons[i]->isChecked())
                actual << QString::number(i + 1);
        }
        QCOMPARE(actual.join(' '), selected);
        QCOMPARE(control<QGroupBox>(form, "outputFolderFrame")->isEnabled(), frame6Enabled);
        QVERIFY(m_platform->shownMessages.isEmpty());
    }

    void restoringASelectionWritesItsPairBack()
    {
        // A numeric value that converts to true, so the check below shows start-up rewrote the
        // pair as words.
        m_settings->write(SettingKey::SeparateFiles, "1");
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        // Option2 was turned on by start-up, so its click handling stored the pair as text.
        QCOMPARE(m_settings->read(SettingKey::CombineFiles, "unset"), QStringLiteral("False"));
        QCOMPARE(m_settings->read(SettingKey::SeparateFiles, "unset"), QStringLiteral("True"));
    }

    void unconvertibleOptionIsReported()
    {
        // A value that does not convert to a boolean yields one Application Error report at
        // start-up, and the pair falls back to keeping the picture size.
        m_settings->write(SettingKey::AutosizePictures, "perhaps");
        MainWindow form(*m_platform, *m_settings);
        form.startUp();

        QCOMPARE(m_platform->shownMessages.size(), 1);
        const MessageBoxRequest &report = m_platform->shownMessages.first();
        QCOMPARE(report.title, QStringLiteral("Application Error"));
        // The report text begins with the error description, then CR LF, then the start-up
        // location.
        QVERIFY(report.text.startsWith("Type mismatch\r\n" + Location::StartUp));
        QVERIFY(control<QRadioButton>(form, "keepSizeOption")->isChecked());
        QVERIFY(!control<QRadioButton>(form, "autosizeOption")->isChecked());
        QVERIFY(control<QGroupBox>(form, "outputFolderFrame")->isEnabled());
    }

    void damagedStoreStillOpensTheWindow_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("access");          // StoreAccess
        QTest::addColumn<QString>("selected");    // buttons selected after start-up, by number
        QTest::addColumn<QString>("text1");       // "desktop" for the default output folder
        QTest::addColumn<int>("reports"); // each a start-up statement that failed
        QTest::addColumn<QString>("clicked");     // an option clicked after start-up
        QTest::addColumn<bool>("clickStored");

        // Every pair in this store is the opposite of the defaults, so rows that read it show 2 4
        // 6 and the stored folder, and rows that fall back show 1 3 5.
        const QByteArray good("[Kestrune]\nOption1=False\nOption2=True\nOption3=False\nOption4=True\n"
                              "Option5=False\nOption6=True\nText1=/stored/out/\n");
        const int none = 0;
        const int everyRead = 9;
        // The explicit length of 24 keeps the embedded zero byte; nothing in it reads as a key, so
        // the defaults and the desktop folder show and no report appears.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[Kes\x01trune]\n=\n\x80\x81==\n[", 24)
                                        << int(Writable) << "1 3 5" << "desktop" << none << "separateOption" << true;
        // Text1 stored as a byte array holding 0xff reads back as the Unicode replacement
        // character, and one start-up statement fails.
        QTest::newRow("garbage values") << QByteArray("[Kestrune]\nOption1=@Variant(\\0\\0\\0\\x7f)\nOption5=yes\n"
                                                      "Text1=@ByteArray(\\xff)\nSnapshot=\\x\n")
                                        << int(Writable) << "1 3 5" << QStringLiteral("\ufffd") << 1
                                        << "separateOption" << true;
        QByteArray optionLine = good;
        // The option line without = is dropped while the other keys still read, so Option2=True
        // still decides the first pair.
        optionLine.replace("Option1=False\n", "Option1 True\n");
        QTest::newRow("line without =") << optionLine << int(Writable) << "2 4 6" << "/stored/out/" << none
                                        << "combineOption" << true;
        QByteArray note = good;
        // A # line between the keys is skipped and the rest of the store reads as written.
        note.replace("[Kestrune]\n", "[Kestrune]\n# note\n");
        QTest::newRow("# note line") << note << int(Writable) << "2 4 6" << "/stored/out/" << none << "keepSizeOption"
                                     << true;
        QByteArray unclosed = good;
        // With the section header left unclosed the rows still expect the stored choices, so the
        // keys below it are read.
        unclosed.replace("[Kestrune]\n", "[Kestrune\n");
        QTest::newRow("unclosed section") << unclosed << int(Writable) << "2 4 6" << "/stored/out/" << none
                                          << "saveToFolderOption" << true;
        QByteArray garbageLine = good;
        // A line of binary bytes between two keys does not stop the keys after it from being read.
        garbageLine.replace("Option4=True\n", "Option4=True\n\x01\xfe\xff\x80 garbage \x7f\n");
        QTest::newRow("binary garbage line") << garbageLine << int(Writable) << "2 4 6" << "/stored/out/" << none
                                             << "combineOption" << true;
        // Start-up records the sample files, which is a write.
        QTest::newRow("read-only file") << good << int(ReadOnly) << "2 4 6" << "/stored/out/" << 2
                                        << "combineOption" << false;
        // A write-only file cannot be read at all, so every read reports, the defaults show, and
        // the output folder edit stays empty instead of taking the desktop.
        QTest::newRow("unreadable file") << good << int(Unreadable) << "1 3 5" << "" << everyRead << "separateOption"
                                         << false;
        // A folder at the store's path cannot be opened as a file, which gives the same results as
        // the unreadable file.
        QTest::newRow("file replaced by a folder") << QByteArray() << int(Folder) << "1 3 5" << "" << everyRead
                                                   << "separateOption" << false;
    }

    void damagedStoreStillOpensTheWindow()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, access);
        QFETCH(QString, selected);
        QFETCH(QString, text1);
        QFETCH(int, reports);
        QFETCH(QString, clicked);
        QFETCH(bool, clickStored);
        const QString path = m_dir->filePath("store.ini");
        if (access == Folder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile store(path);
            QVERIFY(store.open(QIODevice::WriteOnly));
            store.write(content);
            store.close();
        }
        if (access == ReadOnly)
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        if (access == Unreadable)
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        // A store opened on the prepared path replaces the fixture's store for this test.
        m_settings = std::make_unique<SettingsStore>(path);

        // asOrdinaryUser stays in place for the rest of the test; the check after it skips the row
        // when the unreadable file can still be opened, because then the permissions test nothing.
        FileAccessOverrideDropped asOrdinaryUser;
        if (access == Unreadable && QFile(path).open(QIODevice::ReadOnly))
            QSKIP("This process reads files whatever their permissions");
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        // Whatever could not be read is reported by its step (the error report's test pins which);
        // one button of each pair still shows.
        QCOMPARE(int(m_platform->shownMessages.size()), reports);
        for (const MessageBoxRequest &shown : m_platform->shownMessages) {
            QCOMPARE(shown.title, QStringLiteral("Application Error"));
            QVERIFY2(shown.text.contains(Location::StartUp), qPrintable(shown.text));
        }
        QVERIFY(control<QRadioButton>(form, "keepSizeOption")->isChecked() != control<QRadioButton>(form, "autosizeOption")->isChecked());
        QCOMPARE(control<FileListWidget>(form, "fileList")->headerItem()->text(0), QStringLiteral("TIFF File(s)"));
        QCOMPARE(selectedOptions(form), selected);
        QCOMPARE(control<QLineEdit>(form, "outputFolderEdit")->text(),
                 text1 == "desktop" ? m_platform->desktop + QDir::separator() : text1);

        // A click afterwards is stored when the store can take it, and said once when it cannot;
        // a store that cannot be written keeps what it held.
        const QByteArray before = access == Folder ? QByteArray() : fileContent(path);
        // Start-up reports are cleared so the count below covers only the click.
        m_platform->shownMessages.clear();
        control<QRadioButton>(form, qPrintable(clicked))->click();
        if (clickStored) {
            QVERIFY(m_platform->shownMessages.isEmpty());
            // A fresh QSettings on the file reads what actually reached the disk, not what the
            // store may hold in memory.
            QSettings reread(path, QSettings::IniFormat);
            QCOMPARE(reread.status(), QSettings::NoError);
            QCOMPARE(reread.value("Kestrune/" + storedKeyOf(clicked)).toString(), QStringLiteral("True"));
        } else {
            QCOMPARE(m_platform->shownMessages.size(), 1);
            QCOMPARE(m_platform->shownMessages.first().title, form.applicationTitle());
            QVERIFY2(m_platform->shownMessages.first().text.startsWith("Cannot write the settings store"),
                     qPrintable(m_platform->shownMessages.first().text));
            // With a folder at the path there is no file content to compare.
            if (access != Folder)
                QCOMPARE(fileContent(path), before);
        }
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void typingIntoAStoreThatCannotBeWrittenIsSaidOnce()
    {
        m_settings->write(SettingKey::OutputFolder, "/stored/");
        // The snapshot is written through scrambleText, in the form the store holds it.
        m_settings->write(SettingKey::Snapshot, scrambleText("/elsewhere/sample.tif", "tarnwick"));
        const QString path = m_settings->fileName();
        // The store is made read-only after its values are written, so start-up can read them and
        // only later writes fail.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        FileAccessOverrideDropped asOrdinaryUser;
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        QVERIFY(m_platform->shownMessages.isEmpty());
        // Three keystrokes each change the text and each write fails, yet only one message is
        // shown while the store stays unwritable.
        QTest::keyClicks(control<QLineEdit>(form, "outputFolderEdit"), "abc");
        QCOMPARE(m_platform->shownMessages.size(), 1);
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QTest::keyClicks(control<QLineEdit>(form, "outputFolderEdit"), "d");
        // Once writable again, the single write stores the whole text typed so far, abc included.
        QCOMPARE(m_settings->read(SettingKey::OutputFolder, "unset"), QStringLiteral("/stored/abcd"));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        QTest::keyClicks(control<QLineEdit>(form, "outputFolderEdit"), "e");
        // After a write has succeeded, the next failure is said again, giving a second message.
        QCOMPARE(m_platform->shownMessages.size(), 2);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void missingDesktopLeavesText1EmptyAndIsReported()
    {
        // An empty desktop path leaves the edit empty and is reported once as a start-up error.
        m_platform->desktop.clear();
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        QCOMPARE(control<QLineEdit>(form, "outputFolderEdit")->text(), QString());
        QCOMPARE(m_platform->shownMessages.size(), 1);
        QVERIFY(m_platform->shownMessages.first().text.contains(Location::StartUp));
    }

    void homePageOpensOnlyOnSeven_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<bool>("opened");
        // The row names give the number each random value draws; only the draw of 7 opens one
        // target, the home page.
        QTest::newRow("n = 7") << 0.065 << true;
        QTest::newRow("n = 6") << 0.059 << false;
        QTest::newRow("n = 8") << 0.07 << false;
        QTest::newRow("n = 100") << 0.999 << false;
    }

    void homePageOpensOnlyOnSeven()
    {
        QFETCH(double, random);
        QFETCH(bool, opened);
        m_platform->randomValue = random;
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        QCOMPARE(m_platform->openedTargets.size(), opened ? 1 : 0);
    }

    // Real move and press events, delivered as the application delivers them, so a control's
    // unhandled move travelling on to its frame or the window would show here.
    void pointerFollowsTheMouse_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        const int move = QEvent::MouseMove;
        const int press = QEvent::MouseButtonPress;
        for (const char *button : {"addFilesButton", "startButton", "addFolderButton", "chooseFolderButton", "clearListButton", "loadSamplesButton"}) {
            // Over each push button a move turns the default pointer into the custom hand, while
            // the hourglass is left as it is.
            QTest::addRow("hand over %s", button) << button << move << Pointer::Default << Pointer::Custom;
            QTest::addRow("hourglass stays over %s", button) << button << move << Pointer::Hourglass << Pointer::Hourglass;
        }
        // Over the window, the frames, the option buttons and the edit a move turns the custom
        // hand back to the default pointer, again leaving the hourglass alone.
        for (const char *other : {"MainWindow", "conversionFrame", "autosizeFrame", "outputFolderFrame", "combineOption", "separateOption", "keepSizeOption", "autosizeOption", "outputFolderEdit"}) {
            QTest::addRow("default over %s", other) << other << move << Pointer::Custom << Pointer::Default;
            QTest::addRow("hourglass stays over %s", other) << other << move << Pointer::Hourglass << Pointer::Hourglass;
        }
        // The save frame ignores moves but sets the default pointer on a press.
        QTest::newRow("moving over Frame5 changes nothing") << "saveFrame" << move << Pointer::Custom << Pointer::Custom;
        QTest::newRow("pressing on Frame5 gives the default") << "saveFrame" << press << Pointer::Custom << Pointer::Default;
        QTest::newRow("pressing on Frame5 keeps the hourglass") << "saveFrame" << press << Pointer::Hourglass
                                                                << Pointer::Hourglass;
        // Moves over the two save options change nothing, whichever pointer is showing.
        QTest::newRow("moving over Option5 changes nothing") << "saveToFolderOption" << move << Pointer::Custom << Pointer::Custom;
        QTest::newRow("moving over Option6 changes nothing") << "saveBesideOriginalOption" << move << Pointer::Default << Pointer::Default;
    }

    void pointerFollowsTheMouse()
    {
        QFETCH(QString, control);
        QFETCH(int, event);
        QFETCH(int, before);
        QFETCH(int, after);
        // The hand picture is copied from the source tree into the platform's program folder,
        // where the window reads it at start-up.
        QVERIFY(QFile::copy(QStringLiteral(KESTRUNE_POINTERS_DIR "/HAND-M.CUR"), m_platform->program + "/HAND-M.CUR"));
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(m_platform->shownMessages.isEmpty());
        QWidget *target = control == "MainWindow" ? &form : form.findChild<QWidget *>(control);
        QVERIFY(target);
        // The starting pointer is set directly, so each row begins from its own state.
        form.setMousePointer(before);

        // (2, 2) lies inside every control tested, and the global position is mapped from the
        // target so the event carries consistent coordinates.
        const QPointF inside(2, 2);
        QMouseEvent mouse(QEvent::Type(event), inside, target->mapToGlobal(inside),
                          event == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          event == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &mouse);

        QCOMPARE(form.mousePointer(), after);
        // The custom pointer must be a bitmap cursor built from the file, with the file's hotspot
        // and picture size.
        if (after == Pointer::Custom) {
            // Our own hand, with the hotspot its file gives.
            const CursorPicture hand = readCursorFile(m_platform->program + "/HAND-M.CUR");
            QVERIFY(!hand.isNull());
            QCOMPARE(form.cursor().shape(), Qt::BitmapCursor);
            QCOMPARE(form.cursor().hotSpot(), hand.hotspot);
            QCOMPARE(form.cursor().pixmap().size(), hand.image.size());
        }
        // The hourglass shows as Qt's wait cursor.
        if (after == Pointer::Hourglass)
            QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
    }

    void disabledControlsLeaveThePointer()
    {
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Choosing to save beside the original disables the output folder controls, so the loop
        // below sends moves to disabled widgets.
        control<QRadioButton>(form, "saveBesideOriginalOption")->click();
        for (const char *name : {"chooseFolderButton", "outputFolderEdit", "outputFolderFrame"}) {
            QWidget *disabled = form.findChild<QWidget *>(name);
            QVERIFY(!disabled->isEnabled());
            form.setMousePointer(Pointer::Custom);
            QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), disabled->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(disabled, &move);
            // A move sent to a disabled control leaves the custom hand in place.
            QCOMPARE(form.mousePointer(), Pointer::Custom);
        }
    }

    void pointerRuleKeepsHourglass()
    {
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        // updatePointer(true) sets the custom pointer and updatePointer(false) the default one.
        form.updatePointer(true);
        QCOMPARE(form.mousePointer(), Pointer::Custom);
        // Without HAND-M.CUR the custom pointer has no picture: the arrow shows.
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        form.updatePointer(false);
        QCOMPARE(form.mousePointer(), Pointer::Default);

        form.setMousePointer(Pointer::Hourglass);
        form.updatePointer(true);
        form.updatePointer(false);
        // While the hourglass shows, neither updatePointer nor a pointer move in the list replaces
        // it.
        control<FileListWidget>(form, "fileList")->pointerMoved(QPoint(5, 5));
        QCOMPARE(form.mousePointer(), Pointer::Hourglass);
    }

    void listShowsOurDragPicture()
    {
        QVERIFY(QFile::copy(QStringLiteral(KESTRUNE_POINTERS_DIR "/drag.ico"), m_platform->program + "/drag.ico"));
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        FileListWidget *list = control<FileListWidget>(form, "fileList");
        list->appendItem("a.tif");
        // Pressing an item shows the drag picture as the list's cursor with the hotspot from
        // drag.ico, and releasing the button goes back to the arrow.
        list->itemPressed(list->topLevelItem(0));
        const CursorPicture drag = readCursorFile(m_platform->program + "/drag.ico");
        QVERIFY(!drag.isNull());
        QCOMPARE(list->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(list->cursor().hotSpot(), drag.hotspot);
        list->buttonUp();
        QCOMPARE(list->cursor().shape(), Qt::ArrowCursor);

        // Without drag.ico a press leaves the arrow.
        QVERIFY(QFile::remove(m_platform->program + "/drag.ico"));
        list->itemPressed(list->topLevelItem(0));
        QCOMPARE(list->cursor().shape(), Qt::ArrowCursor);
    }

    void captionsFitTheirControls_data()
    {
        QTest::addColumn<bool>("smallest");
        QTest::newRow("designed size") << false;
        QTest::newRow("smallest size") << true;
    }

    // Captions in the font actually resolved fit their controls, and Arial or its metric twin is
    // what resolved: a wider stand-in would clip them ("...to one Word docu"). The window cannot
    // be made so small that a caption is cut.
    void captionsFitTheirControls()
    {
        QFETCH(bool, smallest);
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (smallest) {
            // Asking for 1 by 1 is clamped to the minimum size hint; QTRY waits until the window
            // system has applied it.
            form.resize(1, 1);
            QTRY_COMPARE(form.size(), form.minimumSizeHint());
            // The minimum must be shorter than the designed 8115 twips, 541 pixels, so the window
            // can actually shrink.
            QVERIFY(form.height() < 8115 / 15);
            // The list keeps at least its header and a row.
            QVERIFY(control<FileListWidget>(form, "fileList")->viewport()->height()
                    >= control<FileListWidget>(form, "fileList")->fontMetrics().height());
        }
        const QList<QWidget *> controls = form.findChildren<QWidget *>();
        int checked = 0;
        for (QWidget *widget : controls) {
            // QFontInfo gives the family that actually resolved, which can differ from the family
            // the widget asked for.
            const QString family = QFontInfo(widget->font()).family();
            QVERIFY2(designedFontFamilies().contains(family),
                     qPrintable(widget->objectName() + " shows " + family + "; install fonts-liberation"));
            const QFontMetrics metrics(widget->font());
            if (auto *button = qobject_cast<QPushButton *>(widget)) {
                // The room the style leaves for the caption inside the button's bevel.
                QStyleOptionButton option;
                option.initFrom(button);
                option.text = button->text();
                const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
                // The & that marks the mnemonic is not drawn, so it is removed before measuring
                // the caption.
                const QString caption = QString(button->text()).remove(QLatin1Char('&'));
                QVERIFY2(metrics.horizontalAdvance(caption) <= room.width(), qPrintable(button->text()));
                QVERIFY2(metrics.height() <= room.height(), qPrintable(button->text()));
                ++checked;
            } else if (auto *option = qobject_cast<QRadioButton *>(widget)) {
                // An option button must be at least as wide as its size hint and lie wholly inside
                // its frame.
                QVERIFY2(option->sizeHint().width() <= option->width(), qPrintable(option->text()));
                QVERIFY2(option->parentWidget()->rect().contains(option->geometry()), qPrintable(option->text()));
                QVERIFY2(metrics.height() <= option->height(), qPrintable(option->text()));
                ++checked;
            } else if (auto *frame = qobject_cast<QGroupBox *>(widget)) {
                // A frame's title must leave at least two average character widths of the frame's
                // width to spare.
                QVERIFY2(metrics.horizontalAdvance(frame->title()) + 2 * metrics.averageCharWidth() <= frame->width(),
                         qPrintable(frame->title()));
                ++checked;
            }
        }
        // The window has six push buttons, six option buttons and four frames, so a missing or
        // renamed control changes this count.
        QCOMPARE(checked, 6 + 6 + 4);
    }

    // A dark desktop theme gives near-white text; on the window's fixed white background every
    // control still shows dark text.
    void textStaysDarkUnderADarkTheme()
    {
        // The desktop palette is kept so it can be restored right after start-up.
        const QPalette desktop = QApplication::palette();
        QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(role, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
        // The dark palette is in force only while the window is built, so the window must have set
        // its own colours by the end of startUp.
        QApplication::setPalette(dark);
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        QApplication::setPalette(desktop);

        QList<QWidget *> controls = form.findChildren<QWidget *>();
        controls << &form;
        for (QWidget *widget : std::as_const(controls)) {
            const QPalette &palette = widget->palette();
            for (const QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
                // QColor lightness runs from 0 to 255: active text must be below 60, disabled text
                // below 130, and backgrounds above 220.
                QVERIFY2(palette.color(QPalette::Active, text).lightness() < 60, qPrintable(widget->objectName()));
                QVERIFY2(palette.color(QPalette::Disabled, text).lightness() < 130, qPrintable(widget->objectName()));
            }
            for (const QPalette::ColorRole ground : {QPalette::Window, QPalette::Base, QPalette::Button})
                QVERIFY2(palette.color(QPalette::Active, ground).lightness() > 220, qPrintable(widget->objectName()));
        }
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
    }

    void unreadableHandPointerIsReported()
    {
        // A HAND-M.CUR that is not a cursor file gives one start-up report.
        QFile cursor(m_platform->program + "/HAND-M.CUR");
        QVERIFY(cursor.open(QIODevice::WriteOnly));
        cursor.write("not a cursor");
        cursor.close();
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        QCOMPARE(m_platform->shownMessages.size(), 1);
        QVERIFY(m_platform->shownMessages.first().text.contains(Location::StartUp));
        // The reader says what is wrong with the file.
        QVERIFY(m_platform->shownMessages.first().text.startsWith("Cannot load the pointer picture "));
    }

    void openDialogAdds_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("expected");
        // An empty answer is the cancelled dialog and adds nothing.
        QTest::newRow("cancel") << QStringList{} << QStringList{};
        // A single chosen file is added exactly as chosen, its doubled slash and its extension
        // included.
        QTest::newRow("one file unchanged") << QStringList{"/scans//a.TXT"} << QStringList{"/scans//a.TXT"};
        QTest::newRow("several in dialog order") << QStringList{"/scans/b.tif", "/scans/a.tif"}
                                                 << QStringList{"/scans/b.tif", "/scans/a.tif"};
        QTest::newRow("several in the root") << QStringList{"/x.tif", "/y.tif"} << QStringList{"/x.tif", "/y.tif"};
        QTest::newRow("missing file is added too") << QStringList{"/nowhere/missing.tif"}
                                                   << QStringList{"/nowhere/missing.tif"};
        // With files from several folders the doubled slash is cleaned, so /b//y.tif becomes
        // /b/y.tif.
        QTest::newRow("files of several folders") << QStringList{"/a/x.tif", "/b//y.tif"}
                                                  << QStringList{"/a/x.tif", "/b/y.tif"};
    }

    void openDialogAdds()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, expected);
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        // An item already in the list stays first and the chosen files follow it.
        control<FileListWidget>(form, "fileList")->appendItem("already.tif");
        for (QString &path : chosen)
            path = QDir::toNativeSeparators(path);
        // The queued answer is what the platform's open dialog returns when addFiles asks.
        m_platform->openFilesAnswers.enqueue(chosen);

        form.addFiles();

        QCOMPARE(m_platform->shownOpenDialogs.size(), 1);
        QCOMPARE(m_platform->shownOpenDialogs.first().title,
                 QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files"));
        QCOMPARE(m_platform->shownOpenDialogs.first().filter, QStringLiteral("TIFF Files (*.tif*)"));
        QVERIFY(m_platform->shownOpenDialogs.first().multiSelect);
        QStringList expectedNative{"already.tif"};
        for (const QString &path : expected)
            expectedNative << QDir::toNativeSeparators(path);
        QCOMPARE(control<FileListWidget>(form, "fileList")->paths(), expectedNative);
        QVERIFY(m_platform->shownMessages.isEmpty());
    }

    void openDialogRefusesOversizedSelection()
    {
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        QStringList chosen;
        // A thousand long names make the selection too large: nothing is added and one message
        // without an icon asks for the folder button instead.
        for (int i = 0; i < 1000; ++i)
            chosen << QDir::toNativeSeparators(QStringLiteral("/scans/page-with-a-long-name-%1.tif").arg(i, 4, 10, QChar('0')));
        m_platform->openFilesAnswers.enqueue(chosen);

        form.addFiles();

        QCOMPARE(control<FileListWidget>(form, "fileList")->topLevelItemCount(), 0);
        QCOMPARE(m_platform->shownMessages.size(), 1);
        const MessageBoxRequest &shown = m_platform->shownMessages.first();
        QCOMPARE(shown.text, QStringLiteral("You've selected too many files to add.\r\r"
                                            "Please try adding via the \"Add All\" button."));
        QCOMPARE(shown.title, form.applicationTitle());
        QCOMPARE(shown.icon, MessageIcon::None);
    }

    void removalAndClearRespectTheHourglass()
    {
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        FileListWidget *list = control<FileListWidget>(form, "fileList");
        // Removing and clearing on an empty list do nothing and show nothing.
        list->removeSelectedItems();   // empty list: nothing to do
        form.clearList();

        // b.tif appears twice; row 1 is made current, so Delete removes only that one copy.
        for (const char *path : {"a.tif", "b.tif", "b.tif", "c.tif"})
            list->appendItem(path);
        list->setCurrentItem(list->topLevelItem(1));

        form.setMousePointer(Pointer::Hourglass);
        // While the hourglass shows, Delete and clearList both leave all four items.
        QTest::keyClick(list, Qt::Key_Delete);
        form.clearList();
        QCOMPARE(list->topLevelItemCount(), 4);

        form.setMousePointer(Pointer::Default);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->paths(), (QStringList{"a.tif", "b.tif", "c.tif"}));
        // Backspace does not remove items.
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(list->topLevelItemCount(), 3);

        form.clearList();
        QCOMPARE(list->topLevelItemCount(), 0);
        QVERIFY(m_platform->shownMessages.isEmpty());
    }

    void rearrangingCarriesTheClickedItem()
    {
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        FileListWidget *list = control<FileListWidget>(form, "fileList");
        for (const char *path : {"a.tif", "b.tif", "a.tif", "d.tif"})
            list->appendItem(path);
        const auto rowCentre = [&](int row) { return list->visualItemRect(list->topLevelItem(row)).center(); };
        m_platform->cursor = QPoint(0, 330);   // a screen row that never scrolls

        list->itemPressed(list->topLevelItem(0));
        list->pointerMoved(rowCentre(1));      // no button held: nothing moves
        QCOMPARE(list->paths(), (QStringList{"a.tif", "b.tif", "a.tif", "d.tif"}));

        list->buttonDown();
        // With the button held, moving over row 1 exchanges the carried item with it, and the
        // carried item stays current at its new row.
        list->pointerMoved(rowCentre(1));
        QCOMPARE(list->paths(), (QStringList{"b.tif", "a.tif", "a.tif", "d.tif"}));
        QCOMPARE(list->currentItem(), list->topLevelItem(1));

        list->pointerMoved(rowCentre(2));      // same text: nothing exchanged
        QCOMPARE(list->paths(), (QStringList{"b.tif", "a.tif", "a.tif", "d.tif"}));
        list->pointerMoved(QPoint(5, list->viewport()->height() - 2));   // empty area
        // Moving over empty space below the rows leaves the carried item at row 1.
        QCOMPARE(list->movingItem().row(), 1);

        list->pointerMoved(rowCentre(0));      // and back again
        QCOMPARE(list->paths(), (QStringList{"a.tif", "b.tif", "a.tif", "d.tif"}));

        // After the button is released, moves no longer rearrange and the arrow shows again.
        list->buttonUp();
        list->pointerMoved(rowCentre(3));
        QCOMPARE(list->paths(), (QStringList{"a.tif", "b.tif", "a.tif", "d.tif"}));
        QCOMPARE(list->cursor().shape(), Qt::ArrowCursor);
    }

    void rearrangingScrollsNearTheScreenEdges()
    {
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        FileListWidget *list = control<FileListWidget>(form, "fileList");
        for (int i = 0; i < 60; ++i)
            list->appendItem(QStringLiteral("file%1.tif").arg(i));
        const auto rect = [&](int row) { return list->visualItemRect(list->topLevelItem(row)); };
        const auto visible = [&](int row) { return list->viewport()->rect().contains(rect(row)); };
        // Finds the last row lying wholly inside the viewport.
        int last = 0;
        while (visible(last + 1))
            ++last;

        m_platform->cursor = QPoint(0, 330);
        list->itemPressed(list->topLevelItem(last - 1));
        list->buttonDown();
        list->pointerMoved(rect(last).center());
        // With the platform cursor at y 330 the drag onto the last visible row does not scroll.
        QVERIFY(!visible(last + 1));

        // With the platform cursor at y 365 the same drag scrolls the list, bringing the next row
        // into view.
        m_platform->cursor = QPoint(0, 365);
        list->pointerMoved(rect(last - 1).center());
        list->pointerMoved(rect(last).center());
        QVERIFY(visible(last + 1));
    }

    // The anchoring rule. The list takes all the extra height, and everything below it moves down
    // by it; inside the frames nothing moves down. Every control takes the extra width, except
    // the two pairs of buttons side by side, which share it half and half, and "...", which moves
    // with the right edge instead. A few designed rectangles show the designed places are kept.
    void controlsFollowTheWindowSize_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("anchoring"); // Anchoring
        QTest::addColumn<QRect>("designed"); // null where the row states only the rule
        const auto r = twipsRect;
        // The list's designed rectangle is 8, 8, 520 by 121 pixels.
        QTest::newRow("fileList") << "fileList" << int(StretchesBothWays) << r(120, 120, 7800, 1815);
        QTest::newRow("addFilesButton") << "addFilesButton" << int(LeftHalfBelowList) << QRect();
        QTest::newRow("addFolderButton") << "addFolderButton" << int(RightHalfBelowList) << r(4080, 2030, 3840, 405);
        QTest::newRow("clearListButton") << "clearListButton" << int(LeftHalfBelowList) << QRect();
        QTest::newRow("loadSamplesButton") << "loadSamplesButton" << int(RightHalfBelowList) << QRect();
        QTest::newRow("conversionFrame") << "conversionFrame" << int(WholeWidthBelowList) << QRect();
        QTest::newRow("autosizeFrame") << "autosizeFrame" << int(WholeWidthBelowList) << QRect();
        QTest::newRow("saveFrame") << "saveFrame" << int(WholeWidthBelowList) << QRect();
        QTest::newRow("startButton") << "startButton" << int(WholeWidthBelowList) << QRect();
        QTest::newRow("progressBar") << "progressBar" << int(WholeWidthBelowList) << r(120, 7605, 7800, 405);
        QTest::newRow("outputFolderFrame") << "outputFolderFrame" << int(WholeWidthInFrame) << QRect();
        QTest::newRow("outputFolderEdit") << "outputFolderEdit" << int(WholeWidthInFrame) << QRect();
        QTest::newRow("chooseFolderButton") << "chooseFolderButton" << int(RightEdgeInFrame) << r(6000, 300, 600, 345);
        // The option button sits inside a frame, so it moves no further down and only widens.
        QTest::newRow("Option2 keeps its place") << "separateOption" << int(WholeWidthInFrame) << QRect();
    }

    void controlsFollowTheWindowSize()
    {
        QFETCH(QString, name);
        QFETCH(int, anchoring);
        QFETCH(QRect, designed);
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *widget = form.findChild<QWidget *>(name);
        QVERIFY(widget);
        // The client area has the designed 8040 by 8115 twips, 536 by 541 pixels, and begins just
        // below the menu bar.
        QWidget *area = control<QWidget>(form, "ClientArea");
        QCOMPARE(area->size(), QSize(8040 / 15, 8115 / 15));
        QCOMPARE(area->geometry().top(), control<QMenuBar>(form, "MenuBar")->geometry().bottom() + 1);
        const QRect before = widget->geometry();
        if (!designed.isNull())
            QCOMPARE(before, designed);
        const QSize extra(100, 80);
        form.resize(form.size() + extra);
        // QTRY waits until the resize has reached the client area before geometries are compared.
        QTRY_COMPARE(area->size(), QSize(8040 / 15, 8115 / 15) + extra);
        QCOMPARE(widget->geometry(), followed(before, Anchoring(anchoring), extra));
    }

    void windowPlacement_data()
    {
        QTest::addColumn<std::optional<QRect>>("remembered");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("placed");
        // The designed size is 536 by 560; windowPlacement below is given 500 by 450 as the
        // minimum.
        const QSize designed(536, 560);
        const QList<QRect> wide{QRect(0, 0, 1920, 1040)};
        // Nothing remembered: the designed size is centred on the screen, (1920 - 536) / 2 = 692
        // and (1040 - 560) / 2 = 240.
        QTest::newRow("designed size, centred") << std::optional<QRect>() << wide << QRect(QPoint(692, 240), designed);
        QTest::newRow("remembered where it fits") << std::optional<QRect>(QRect(50, 60, 700, 800)) << wide
                                                  << QRect(50, 60, 700, 800);
        QTest::newRow("remembered on a second screen")
            << std::optional<QRect>(QRect(2000, 100, 600, 600)) << QList<QRect>{wide.first(), QRect(1920, 0, 1280, 1024)}
            << QRect(2000, 100, 600, 600);
        // A remembered rectangle on no current screen, or below the minimum size, is dropped for
        // the centred designed one.
        QTest::newRow("remembered on a screen now gone") << std::optional<QRect>(QRect(2000, 100, 600, 600)) << wide
                                                         << QRect(QPoint(692, 240), designed);
        QTest::newRow("remembered below the minimum") << std::optional<QRect>(QRect(10, 10, 200, 200)) << wide
                                                      << QRect(QPoint(692, 240), designed);
        // 1366 x 768 at 150 %: the window gets the screen's height and no more.
        QTest::newRow("scaled laptop") << std::optional<QRect>() << QList<QRect>{QRect(0, 0, 910, 512)}
                                       << QRect(187, 0, 536, 512);
        // A screen smaller than the minimum still gets the minimum size at its top left; the
        // scaled laptop above instead keeps the width, centred at (910 - 536) / 2 = 187, and takes
        // the screen's height of 512.
        QTest::newRow("screen below the minimum keeps the top left corner")
            << std::optional<QRect>() << QList<QRect>{QRect(0, 0, 400, 300)} << QRect(0, 0, 500, 450);
    }

    void windowPlacement()
    {
        QFETCH(std::optional<QRect>, remembered);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, placed);
        QCOMPARE(kestrune::windowPlacement(remembered, screens, QSize(536, 560), QSize(500, 450)), placed);
    }

    // The window is left where it was closed, and opens there again when that fits the screen.
    void windowPlaceIsRemembered()
    {
        // Uses the primary screen's available area, so the chosen place fits on any test display.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect chosen(available.left() + 10, available.top() + 20, 600, 620);
        {
            MainWindow form(*m_platform, *m_settings);
            form.startUp();
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            form.setGeometry(chosen);
            QTRY_COMPARE(form.geometry(), chosen);
            // Closing stores the window's geometry, read back through the store below.
            form.close();
        }
        QCOMPARE(m_settings->windowGeometry(), std::optional<QRect>(chosen));
        MainWindow reopened(*m_platform, *m_settings);
        reopened.startUp();
        QCOMPARE(reopened.geometry(), chosen);

        // A remembered place beyond the right edge is replaced by one inside the available area.
        m_settings->setWindowGeometry(QRect(available.right() + 100, 20, 600, 620));
        MainWindow elsewhere(*m_platform, *m_settings);
        elsewhere.startUp();
        QVERIFY(available.contains(elsewhere.geometry()));
    }

    void everyControlHasAnAltKeyOfItsOwn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("key");
        QTest::newRow("addFilesButton") << "addFilesButton" << "Add TIFF File(s)" << "Alt+A";
        QTest::newRow("addFolderButton") << "addFolderButton" << "Add All TIFF File(s) In Folder" << "Alt+F";
        QTest::newRow("startButton") << "startButton" << "Start Converting" << "Alt+S";
        QTest::newRow("clearListButton") << "clearListButton" << "Clear List" << "Alt+C";
        QTest::newRow("loadSamplesButton") << "loadSamplesButton" << "Load Sample/Example Files" << "Alt+L";
        // The "..." button's key is Alt with the full stop.
        QTest::newRow("chooseFolderButton") << "chooseFolderButton" << "..." << "Alt+.";
        QTest::newRow("combineOption") << "combineOption" << "Combine all TIFF files to one Word document" << "Alt+W";
        QTest::newRow("separateOption") << "separateOption" << "Put each TIFF file in it's own Word document" << "Alt+P";
        QTest::newRow("keepSizeOption") << "keepSizeOption" << "Do not autosize TIFF dimensions" << "Alt+D";
        QTest::newRow("autosizeOption") << "autosizeOption" << "Autosize TIFF dimensions so that it fits on one page" << "Alt+U";
        QTest::newRow("saveToFolderOption") << "saveToFolderOption" << "Save results to this folder:" << "Alt+R";
        QTest::newRow("saveBesideOriginalOption") << "saveBesideOriginalOption" << "Save results in folder of original file" << "Alt+G";
    }

    // Each caption reads as designed, with one underlined letter that no other control or menu
    // uses, and that letter with Alt presses the button.
    void everyControlHasAnAltKeyOfItsOwn()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, key);
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        // The window must be active for Alt shortcuts to reach its controls.
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *button = form.findChild<QAbstractButton *>(name);
        QVERIFY(button);
        QCOMPARE(QString(button->text()).remove(QLatin1Char('&')), caption);
        QCOMPARE(QKeySequence::mnemonic(button->text()), QKeySequence(key));

        // Collects the mnemonic of every push button, option button and menu; the row's key must
        // appear exactly once and no control may lack one.
        QList<QKeySequence> taken;
        for (const QPushButton *other : form.findChildren<QPushButton *>())
            taken << QKeySequence::mnemonic(other->text());
        for (const QRadioButton *other : form.findChildren<QRadioButton *>())
            taken << QKeySequence::mnemonic(other->text());
        for (const QAction *menu : control<QMenuBar>(form, "MenuBar")->actions())
            taken << QKeySequence::mnemonic(menu->text());
        QCOMPARE(taken.count(QKeySequence(key)), 1);
        QVERIFY(!taken.contains(QKeySequence()));

        QSignalSpy clicked(button, &QAbstractButton::clicked);
        const QKeySequence sequence(key);
        // Sends the first key combination of the sequence to the window, as a user pressing Alt
        // and the letter would.
        QTest::keyClick(&form, sequence[0].key(), sequence[0].keyboardModifiers());
        QTRY_COMPARE(clicked.size(), 1);
        // Clears whatever the press recorded on the platform.
        m_platform->shownMessages.clear();
    }

    void enterAndSpacePressTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void enterAndSpacePressTheFocusedButton()
    {
        QFETCH(int, key);
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        FileListWidget *list = control<FileListWidget>(form, "fileList");
        list->appendItem("a.tif");
        auto *clear = control<QPushButton>(form, "clearListButton");
        // Focus is given with the tab reason, as keyboard navigation would give it.
        clear->setFocus(Qt::TabFocusReason);
        QTest::keyClick(clear, Qt::Key(key));
        QTRY_COMPARE(list->topLevelItemCount(), 0);

        auto *option = control<QRadioButton>(form, "separateOption");
        option->setFocus(Qt::TabFocusReason);
        QTest::keyClick(option, Qt::Key(key));
        QTRY_VERIFY(option->isChecked());
        // The key on a focused option button selects it and stores True under its key.
        QCOMPARE(m_settings->read(SettingKey::SeparateFiles, "unset"), QStringLiteral("True"));
    }

    // The frame that marks the keyboard's focus stands out from the white window by at least 3:1.
    void focusFrameShows_data()
    {
        // before is the control just ahead of name in tab order, so one Tab moves focus onto the
        // button.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("name");
        QTest::newRow("push button") << "startButton" << "clearListButton";
        QTest::newRow("option button") << "loadSamplesButton" << "separateOption";
    }

    void focusFrameShows()
    {
        QFETCH(QString, before);
        QFETCH(QString, name);
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto *button = form.findChild<QAbstractButton *>(name);
        auto *previous = form.findChild<QWidget *>(before);
        previous->setFocus();
        // The button is grabbed before and after it gains focus, and only the pixels that differ
        // are judged.
        const QImage unfocused = button->grab().toImage();
        QTest::keyClick(previous, Qt::Key_Tab);
        QTRY_VERIFY(button->hasFocus());
        const QImage after = button->grab().toImage();

        QVERIFY2(strongestContrastOfChange(unfocused, after) >= 3.0,
                 qPrintable(QString::number(strongestContrastOfChange(unfocused, after))));
    }

    void everyControlExposesItsName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        const char *const rows[][2] = {
            {"fileList", "TIFF files to convert"}, {"progressBar", "Progress"},
            {"addFilesButton", "Add TIFF File(s)"}, {"addFolderButton", "Add All TIFF File(s) In Folder"},
            {"startButton", "Start Converting"}, {"clearListButton", "Clear List"},
            {"loadSamplesButton", "Load Sample/Example Files"}, {"conversionFrame", "Conversion Option"},
            {"combineOption", "Combine all TIFF files to one Word document"},
            {"separateOption", "Put each TIFF file in it's own Word document"}, {"autosizeFrame", "Autosize Option"},
            {"keepSizeOption", "Do not autosize TIFF dimensions"},
            {"autosizeOption", "Autosize TIFF dimensions so that it fits on one page"}, {"saveFrame", "Save Option"},
            {"saveToFolderOption", "Save results to this folder:"}, {"outputFolderFrame", "Output folder"}, {"outputFolderEdit", "Output folder"},
            {"chooseFolderButton", "Choose output folder"}, {"saveBesideOriginalOption", "Save results in folder of original file"},
        };
        for (const auto &row : rows)
            QTest::newRow(row[0]) << row[0] << row[1];
    }

    void everyControlExposesItsName()
    {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(form.findChild<QWidget *>(name));
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
        // Each control must also have a non-empty accessible description.
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    }

    void blackAndWhitePagesFromTheMenu()
    {
        // The stored "png" shows the lossless item checked; each trigger flips the stored value
        // between jpeg and png.
        m_settings->write(SettingKey::BilevelPages, "png");
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        QAction *lossless = form.findChild<QAction *>("LosslessBilevelPages");
        QVERIFY(lossless && lossless->isCheckable());
        QVERIFY(lossless->isChecked());
        lossless->trigger();
        QCOMPARE(m_settings->read(SettingKey::BilevelPages, "unset"), QStringLiteral("jpeg"));
        lossless->trigger();
        QCOMPARE(m_settings->read(SettingKey::BilevelPages, "unset"), QStringLiteral("png"));
        QCOMPARE(control<QMenu>(form, "OptionsMenu")->title(), QStringLiteral("&Options"));
        QCOMPARE(control<QMenu>(form, "HelpMenu")->title(), QStringLiteral("&Help"));
    }

    // Options > Recognise Text offers "Off" and each language whose data is installed, and keeps
    // a stored language that is not (a run then says what to install); below them where the text
    // goes, after each page unless "under" is stored, each choice stored at once.
    void recogniseTextFromTheMenu()
    {
        // Empty traineddata files are enough to be listed; osd is not offered as a language.
        QTemporaryDir data;
        for (const char *file : {"eng.traineddata", "deu.traineddata", "osd.traineddata"}) {
            QFile language(data.filePath(file));
            QVERIFY(language.open(QIODevice::WriteOnly));
        }
        const QByteArray before = qgetenv("TESSDATA_PREFIX");
        qputenv("TESSDATA_PREFIX", QFile::encodeName(data.path()));
        // The scope guard puts the previous TESSDATA_PREFIX back even when a check returns early.
        const auto restore = qScopeGuard([&] { qputenv("TESSDATA_PREFIX", before); });
        // fra is stored but not installed, yet it is listed among the languages and checked.
        m_settings->write(SettingKey::RecogniseText, "fra");
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        QMenu *menu = control<QMenu>(form, "RecogniseTextMenu");
        QCOMPARE(menu->title(), QStringLiteral("Recognise &Text"));
        QStringList entries;
        QStringList checked;
        for (QAction *action : menu->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->isChecked())
                checked << action->text();
        }
        QCOMPARE(entries, (QStringList{"&Off", "deu", "eng", "fra", "-", "Text &after each page",
                                       "Text &under each page picture"}));
        QCOMPARE(checked, (QStringList{"fra", "Text &after each page"}));
        form.findChild<QAction *>("TextPlacement_under")->trigger();
        QCOMPARE(m_settings->read(SettingKey::RecognisedTextPlacement, "unset"), QStringLiteral("under"));
        QVERIFY(!form.findChild<QAction *>("TextPlacement_after")->isChecked());
        form.findChild<QAction *>("TextPlacement_after")->trigger();
        QCOMPARE(m_settings->read(SettingKey::RecognisedTextPlacement, "unset"), QStringLiteral("after"));
        // Written straight into the store so that a second window shows reading it at start-up.
        m_settings->write(SettingKey::RecognisedTextPlacement, "under");
        MainWindow restored(*m_platform, *m_settings);
        restored.startUp();
        QVERIFY(restored.findChild<QAction *>("TextPlacement_under")->isChecked());
        // The first window's actions still store choices after the second window was built.
        form.findChild<QAction *>("RecogniseText_eng")->trigger();
        QCOMPARE(m_settings->read(SettingKey::RecogniseText, "unset"), QStringLiteral("eng"));
        QCOMPARE(m_settings->recogniseText(), QStringLiteral("eng"));
        form.findChild<QAction *>("RecogniseText_off")->trigger();
        QCOMPARE(m_settings->read(SettingKey::RecogniseText, "unset"), QStringLiteral("off"));
        // Off is stored as "off", while recogniseText() gives an empty string for it.
        QCOMPARE(m_settings->recogniseText(), QString());
    }

    void aboutNamesVersionLicenceAndHomePage()
    {
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.findChild<QAction *>("AboutKestrune")->trigger();
        QCOMPARE(m_platform->shownMessages.size(), 1);
        const MessageBoxRequest &shown = m_platform->shownMessages.first();
        QCOMPARE(shown.title, QStringLiteral("About Kestrune"));
        // The text begins with the program name and version followed by a CR.
        QVERIFY2(shown.text.startsWith(QStringLiteral("Kestrune %1\r").arg(KESTRUNE_VERSION)), qPrintable(shown.text));
        QVERIFY(shown.text.contains("licence"));
        QCOMPARE(shown.link, QStringLiteral("https://www.marrowfen.example/kestrune"));
    }

    // Long paths give up their middle, never the file name; the full path is the tooltip.
    void listShowsFileNames()
    {
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        FileListWidget *list = control<FileListWidget>(form, "fileList");
        // A path of eight repeated long folder names is far wider than the column.
        const QString path = native("/archive/" + QString("very long folder name/").repeated(8) + "scan-0042.tif");
        list->appendItem(path);
        QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
        QCOMPARE(list->topLevelItem(0)->data(0, Qt::ToolTipRole).toString(), path);
        // Computes the text the column would show for the path at its width.
        const QString shown = list->fontMetrics().elidedText(path, Qt::ElideMiddle, list->columnWidth(0));
        QVERIFY(shown.endsWith("scan-0042.tif"));
        QVERIFY(shown.size() < path.size());
    }

    void deleteRemovesEverySelectedItemDoubleClickOne()
    {
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        FileListWidget *list = control<FileListWidget>(form, "fileList");
        for (const char *path : {"a.tif", "b.tif", "c.tif", "d.tif", "e.tif"})
            list->appendItem(path);
        const auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                              list->visualItemRect(list->topLevelItem(row)).center());
        };
        // Click, Shift-click and Ctrl-click select rows 0 to 2 and row 4, four items, and Delete
        // leaves only d.tif.
        click(0, Qt::NoModifier);
        click(2, Qt::ShiftModifier);
        click(4, Qt::ControlModifier);
        QCOMPARE(list->selectedItems().size(), 4);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->paths(), QStringList{"d.tif"});

        list->appendItem("f.tif");
        click(1, Qt::NoModifier);
        // A double click removes just the item under it, f.tif here.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                           list->visualItemRect(list->topLevelItem(1)).center());
        QCOMPARE(list->paths(), QStringList{"d.tif"});
    }

    void optionClicksStoreTheirPair_data()
    {
        QTest::addColumn<QString>("partner");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("frame6Enabled");
        // Each row clicks the partner first and then the button, and expects both keys of the pair
        // rewritten as words.
        QTest::newRow("separateOption") << "combineOption" << "separateOption" << QStringList{"Option1=False", "Option2=True"} << true;
        QTest::newRow("combineOption") << "separateOption" << "combineOption" << QStringList{"Option1=True", "Option2=False"} << true;
        QTest::newRow("autosizeOption") << "keepSizeOption" << "autosizeOption" << QStringList{"Option3=False", "Option4=True"} << true;
        QTest::newRow("keepSizeOption") << "autosizeOption" << "keepSizeOption" << QStringList{"Option3=True", "Option4=False"} << true;
        QTest::newRow("saveBesideOriginalOption") << "saveToFolderOption" << "saveBesideOriginalOption" << QStringList{"Option5=False", "Option6=True"} << false;
        QTest::newRow("saveToFolderOption") << "saveBesideOriginalOption" << "saveToFolderOption" << QStringList{"Option5=True", "Option6=False"} << true;
    }

    void optionClicksStoreTheirPair()
    {
        QFETCH(QString, partner);
        QFETCH(QString, button);
        QFETCH(QStringList, stored);
        QFETCH(bool, frame6Enabled);
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        // Start from the other choice of the pair, so the click really changes the selection.
        form.findChild<QRadioButton *>(partner)->click();
        form.findChild<QRadioButton *>(button)->click();
        QVERIFY(form.findChild<QRadioButton *>(button)->isChecked());
        // Read straight from the INI file, so the words on disk are compared.
        QSettings ini(m_settings->fileName(), QSettings::IniFormat);
        for (const QString &pair : stored) {
            const QStringList parts = pair.split('=');
            QCOMPARE(ini.value("Kestrune/" + parts.first()).toString(), parts.last());
        }
        // The frame, the edit and the "..." button are enabled exactly when saving to a folder is
        // chosen.
        QCOMPARE(control<QGroupBox>(form, "outputFolderFrame")->isEnabled(), frame6Enabled);
        QCOMPARE(control<QLineEdit>(form, "outputFolderEdit")->isEnabled(), frame6Enabled);
        QCOMPARE(control<QPushButton>(form, "chooseFolderButton")->isEnabled(), frame6Enabled);
    }

    void outputFolderBrowse_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        const QString root = native(QDir::rootPath());
        // A chosen folder is shown with a trailing separator added.
        QTest::newRow("folder") << "/srv/scans/out" << native("/srv/scans/out/");
        // The root folder already ends in a separator and is not given a second one.
        QTest::newRow("root keeps its one separator") << root << root;
        // An empty answer is the cancelled browser.
        QTest::newRow("cancel") << "" << "";
    }

    void outputFolderBrowse()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        answer = native(answer);
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        // The browser opens at the last folder chosen, stored after start-up so the one just
        // written is used.
        m_settings->write(SettingKey::LastFolderDot, native("/earlier/choice"));
        // On cancel the typed text stays and the last chosen folder is kept.
        control<QLineEdit>(form, "outputFolderEdit")->setText(native("/typed/"));
        m_platform->folderAnswers.enqueue(answer);
        form.chooseOutputFolder();

        QCOMPARE(m_platform->shownBrowsers.size(), 1);
        QCOMPARE(m_platform->shownBrowsers.first().title, QStringLiteral("Please select folder:"));
        QCOMPARE(m_platform->shownBrowsers.first().startFolder, native("/earlier/choice"));
        if (answer.isEmpty()) {
            QCOMPARE(control<QLineEdit>(form, "outputFolderEdit")->text(), native("/typed/"));
            QCOMPARE(m_settings->read(SettingKey::LastFolderDot, "unset"), native("/earlier/choice"));
        } else {
            QCOMPARE(control<QLineEdit>(form, "outputFolderEdit")->text(), shown);
            QCOMPARE(m_settings->read(SettingKey::LastFolderDot, "unset"), answer);
        }
        // In every row the stored output folder equals the edit's text.
        QCOMPARE(m_settings->read(SettingKey::OutputFolder, "unset"), control<QLineEdit>(form, "outputFolderEdit")->text());
        QVERIFY(m_platform->shownMessages.isEmpty());
    }
};

// QTEST_MAIN rather than the guiless form, because the tests build and show widgets.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
