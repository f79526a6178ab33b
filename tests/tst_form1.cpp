/*
 * Qt Test cases that drive Form1 through a scripted platform and a settings store, then check its
 * widgets, stored settings and recorded platform calls. Each test builds a fresh Form1 and calls
 * Form_Load before anything else, because start-up is what restores options, fills Text1 and sets
 * up ListView1. Input reaches the form through fields set on the scripted platform, such as queued
 * dialog answers, the desktop path, the random value and the cursor position. Its effects are read
 * back from the lists that platform records, from the store, and from child widgets.
 */
#include "app/form1.h"
#include "app/settingsstore.h"
#include "filelist/filelistwidget.h"
#include "support/scriptedplatform.h"
#include "windowfixture.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestrune;

namespace {
// Converts to the platform's separator so that expected paths match what the form shows on any OS.
QString native(const QString &path) { return QDir::toNativeSeparators(path); }
}

// One test class whose slots share the scripted platform, the settings store and the temporary
// directory from WindowFixture.
class Form1Test : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // Runs before every test slot, so each case starts with a reset platform and store; a failed
    // reset stops the case.
    void init() { QVERIFY(resetFixture()); }

    // With nothing stored, the first button of each pair is selected and Frame6 stays enabled.
    void startupWithEmptyStore()
    {
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();

        QCOMPARE(form.windowTitle(), QStringLiteral("Kestrune"));
        QCOMPARE(form.applicationTitle(), QStringLiteral("Kestrune"));
        QVERIFY(control<QRadioButton>(form, "Option1")->isChecked() && !control<QRadioButton>(form, "Option2")->isChecked());
        QVERIFY(control<QRadioButton>(form, "Option3")->isChecked() && !control<QRadioButton>(form, "Option4")->isChecked());
        QVERIFY(control<QRadioButton>(form, "Option5")->isChecked() && !control<QRadioButton>(form, "Option6")->isChecked());
        QVERIFY(control<QGroupBox>(form, "Frame6")->isEnabled());
        // Text1 defaults to the scripted desktop folder plus one trailing separator, and start-up
        // writes that value back to the store at once.
        const QString desktopWithSlash = m_platform->desktop + QDir::separator();
        QCOMPARE(control<QLineEdit>(form, "Text1")->text(), desktopWithSlash);
        QCOMPARE(m_settings->read(SettingKey::Text1, "unset"), desktopWithSlash);
        QCOMPARE(control<FileListWidget>(form, "ListView1")->headerItem()->text(0), QStringLiteral("TIFF File(s)"));
        // Integer division gives 466, not 466.67.
        QCOMPARE(control<FileListWidget>(form, "ListView1")->columnWidth(0), 7000 / 15);
        // No message boxes and no opened targets are expected with the default scripted random
        // value.
        QVERIFY(m_platform->shownMessages.isEmpty());
        QVERIFY(m_platform->openedTargets.isEmpty());
    }

    // Rows store raw text values; the selected column lists checked buttons by number in ascending
    // order.
    void startupRestoresStoredOptions_data()
    {
        QTest::addColumn<QStringList>("stored");   // key=value pairs
        QTest::addColumn<QString>("selected");     // expected selected buttons, by number
        QTest::addColumn<bool>("frame6Enabled");
        QTest::newRow("separate, to folder") << QStringList{"Option1=False", "Option2=True", "Option5=True"}
                                              << "2 3 5" << true;
        QTest::newRow("beside original") << QStringList{"Option5=False", "Option6=True", "Option4=True",
                                                        "Option3=False"}
                                         << "1 4 6" << false;
        // Both values of pair one are false, so neither Option1 nor Option2 ends up checked, while
        // pairs two and three keep their defaults.
        QTest::newRow("hand-edited: neither of a pair") << QStringList{"Option1=False", "Option2=False"}
                                                        << "3 5" << true;
        // The form accepts numbers and any letter case: 0 and false count as off, while -1 and
        // tRUE count as on.
        QTest::newRow("numbers and letter case") << QStringList{"Option1=0", "Option2=-1", "Option6=tRUE",
                                                                "Option5=false"}
                                                 << "2 3 6" << false;
    }

    void startupRestoresStoredOptions()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, selected);
        QFETCH(bool, frame6Enabled);
        const SettingKey keys[] = {SettingKey::Option1, SettingKey::Option2, SettingKey::Option3,
                                   SettingKey::Option4, SettingKey::Option5, SettingKey::Option6};
        for (const QString &pair : stored) {
            // The digit sits at index 6 of each key, e.g. "Option2=True" gives 2, which picks
            // keys[1], and section gives the value "True".
            const int number = pair.mid(6, 1).toInt();
            m_settings->write(keys[number - 1], pair.section('=', 1));
        }

        Form1 form(*m_platform, *m_settings);
        form.Form_Load();

        const QRadioButton *buttons[] = {control<QRadioButton>(form, "Option1"), control<QRadioButton>(form, "Option2"), control<QRadioButton>(form, "Option3"),
                                         control<QRadioButton>(form, "Option4"), control<QRadioButton>(form, "Option5"), control<QRadioButton>(form, "Option6")};
        QStringList actual;
        // Collects the checked buttons as numbers joined by spaces, so "beside original" yields "1
        // 4 6".
        for (int i = 0; i < 6; ++i) {
            if (buttons[i]->isChecked())
                actual << QString::number(i + 1);
        }
        QCOMPARE(actual.join(' '), selected);
        // Frame6 is disabled exactly in the rows where Option6 ends up selected.
        QCOMPARE(control<QGroupBox>(form, "Frame6")->isEnabled(), frame6Enabled);
        QVERIFY(m_platform->shownMessages.isEmpty());
    }

    void restoringASelectionWritesItsPairBack()
    {
        // The stored value is "1" rather than text.
        m_settings->write(SettingKey::Option2, "1");
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        // Option2 was turned on by start-up, so its click handling stored the pair as text.
        QCOMPARE(m_settings->read(SettingKey::Option1, "unset"), QStringLiteral("False"));
        QCOMPARE(m_settings->read(SettingKey::Option2, "unset"), QStringLiteral("True"));
    }

    // A value that cannot be converted to a boolean produces exactly one error report, and pair
    // two then keeps its default of Option3.
    void unconvertibleOptionIsReportedWithItsLine()
    {
        m_settings->write(SettingKey::Option4, "perhaps");
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();

        QCOMPARE(m_platform->shownMessages.size(), 1);
        const MessageBoxRequest &report = m_platform->shownMessages.first();
        QCOMPARE(report.title, QStringLiteral("Application Error"));
        // The report names the procedure and the failing step, with CR LF after the error text and
        // two CRs before whatever follows.
        QVERIFY(report.text.startsWith("Type mismatch\r\nin Orvandel2021/08/31.Form1.Form_Load at line 144\r\r"));
        QVERIFY(control<QRadioButton>(form, "Option3")->isChecked());
        QVERIFY(!control<QRadioButton>(form, "Option4")->isChecked());
        QVERIFY(control<QGroupBox>(form, "Frame6")->isEnabled());
    }

    void damagedStoreStillOpensTheWindow_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Explicit length 24 so the embedded zero bytes are written out instead of ending the
        // literal.
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[Kes\x01trune]\n=\n\x80\x81==\n[", 24);
        QTest::newRow("garbage values") << QByteArray("[Kestrune]\nOption1=@Variant(\\0\\0\\0\\x7f)\nOption5=yes\n"
                                                      "Text1=@ByteArray(\\xff)\nSnapshot=\\x\n");
    }

    void damagedStoreStillOpensTheWindow()
    {
        QFETCH(QByteArray, content);
        QFile store(m_dir->filePath("store.ini"));
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write(content);
        store.close();
        // Replaces the store with one opened on the damaged file, so the form reads that file
        // instead of the fixture's store.
        m_settings = std::make_unique<SettingsStore>(m_dir->filePath("store.ini"));

        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        // Whatever could not be read is reported by its step; one button of each pair still shows.
        for (const MessageBoxRequest &shown : m_platform->shownMessages)
            QCOMPARE(shown.title, QStringLiteral("Application Error"));
        // The two buttons of pair two must differ, so exactly one of them is checked whatever the
        // store held.
        QVERIFY(control<QRadioButton>(form, "Option3")->isChecked() != control<QRadioButton>(form, "Option4")->isChecked());
        QCOMPARE(control<FileListWidget>(form, "ListView1")->headerItem()->text(0), QStringLiteral("TIFF File(s)"));
    }

    void missingDesktopLeavesText1EmptyAndIsReported()
    {
        // An empty desktop path makes start-up fail at the step that fills Text1, which leaves the
        // box empty and shows one report.
        m_platform->desktop.clear();
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        QCOMPARE(control<QLineEdit>(form, "Text1")->text(), QString());
        QCOMPARE(m_platform->shownMessages.size(), 1);
        QVERIFY(m_platform->shownMessages.first().text.contains("Form_Load at line 136"));
    }

    // Row names give the number the form draws from each random value; only the row that yields 7
    // opens a target.
    void homePageOpensOnlyOnSeven_data()
    {
        QTest::addColumn<double>("random");
        QTest::addColumn<bool>("opened");
        QTest::newRow("n = 7") << 0.065 << true;
        QTest::newRow("n = 6") << 0.059 << false;
        // 0.07 sits just past the value that yields 7, and 0.059 sits just below it.
        QTest::newRow("n = 8") << 0.07 << false;
        QTest::newRow("n = 100") << 0.999 << false;
    }

    // The random value has to be set before the form is built and loaded, because the draw happens
    // during Form_Load.
    void homePageOpensOnlyOnSeven()
    {
        QFETCH(double, random);
        QFETCH(bool, opened);
        m_platform->randomValue = random;
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        QCOMPARE(m_platform->openedTargets.size(), opened ? 1 : 0);
    }

    // UpdatePointer switches between Custom and Default only while the form is not showing the
    // hourglass.
    void pointerRuleKeepsHourglass()
    {
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        form.UpdatePointer(true);
        QCOMPARE(form.mousePointer(), Pointer::Custom);
        // Without HAND-M.CUR the custom pointer has no picture: the arrow shows.
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        form.UpdatePointer(false);
        QCOMPARE(form.mousePointer(), Pointer::Default);

        // Once the hourglass is set, neither UpdatePointer calls nor pointer moves over the list
        // may replace it.
        form.setMousePointer(Pointer::Hourglass);
        form.UpdatePointer(true);
        form.UpdatePointer(false);
        control<FileListWidget>(form, "ListView1")->pointerMoved(QPoint(5, 5));
        QCOMPARE(form.mousePointer(), Pointer::Hourglass);
    }

    // A HAND-M.CUR file in the program folder that is not a valid cursor is reported once and does
    // not stop start-up.
    void unreadableHandPointerIsReported()
    {
        QFile cursor(m_platform->program + "/HAND-M.CUR");
        QVERIFY(cursor.open(QIODevice::WriteOnly));
        cursor.write("not a cursor");
        cursor.close();
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        QCOMPARE(m_platform->shownMessages.size(), 1);
        QVERIFY(m_platform->shownMessages.first().text.contains("Form_Load at line 106"));
    }

    // Expected paths are written with forward slashes here and converted to native form in the
    // test.
    void openDialogAdds_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("cancel") << QStringList{} << QStringList{};
        // A single chosen file is added exactly as returned, doubled separator and upper-case
        // extension included.
        QTest::newRow("one file unchanged") << QStringList{"/scans//a.TXT"} << QStringList{"/scans//a.TXT"};
        QTest::newRow("several in dialog order") << QStringList{"/scans/b.tif", "/scans/a.tif"}
                                                 << QStringList{"/scans/b.tif", "/scans/a.tif"};
        QTest::newRow("several in the root") << QStringList{"/x.tif", "/y.tif"} << QStringList{"/x.tif", "/y.tif"};
        // The form adds names without checking that the files exist.
        QTest::newRow("missing file is added too") << QStringList{"/nowhere/missing.tif"}
                                                   << QStringList{"/nowhere/missing.tif"};
        // With several files the doubled separator disappears from the added path, unlike the
        // single-file row.
        QTest::newRow("files of several folders") << QStringList{"/a/x.tif", "/b//y.tif"}
                                                  << QStringList{"/a/x.tif", "/b/y.tif"};
    }

    void openDialogAdds()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, expected);
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        // A pre-existing item shows that chosen files are appended after the current entries, not
        // put in their place.
        control<FileListWidget>(form, "ListView1")->appendItem("already.tif");
        for (QString &path : chosen)
            path = QDir::toNativeSeparators(path);
        // The dialog answer is queued before the click; an empty list stands for a cancelled
        // dialog.
        m_platform->openFilesAnswers.enqueue(chosen);

        form.PushButton1_Click();

        QCOMPARE(m_platform->shownOpenDialogs.size(), 1);
        QCOMPARE(m_platform->shownOpenDialogs.first().title,
                 QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files"));
        QCOMPARE(m_platform->shownOpenDialogs.first().filter, QStringLiteral("TIFF Files (*.tif*)"));
        // The dialog must allow multiple selection and use the TIFF filter and the hint title.
        QVERIFY(m_platform->shownOpenDialogs.first().multiSelect);
        QStringList expectedNative{"already.tif"};
        for (const QString &path : expected)
            expectedNative << QDir::toNativeSeparators(path);
        QCOMPARE(control<FileListWidget>(form, "ListView1")->paths(), expectedNative);
        QVERIFY(m_platform->shownMessages.isEmpty());
    }

    // One thousand names of 37 characters each are refused as a whole: nothing is added and one
    // plain message is shown.
    void openDialogRefusesOversizedSelection()
    {
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        QStringList chosen;
        for (int i = 0; i < 1000; ++i)
            chosen << QDir::toNativeSeparators(QStringLiteral("/scans/page-with-a-long-name-%1.tif").arg(i, 4, 10, QChar('0')));
        m_platform->openFilesAnswers.enqueue(chosen);

        form.PushButton1_Click();

        QCOMPARE(control<FileListWidget>(form, "ListView1")->topLevelItemCount(), 0);
        QCOMPARE(m_platform->shownMessages.size(), 1);
        const MessageBoxRequest &shown = m_platform->shownMessages.first();
        QCOMPARE(shown.text, QStringLiteral("You've selected too many files to add.\r\r"
                                            "Please try adding via the \"Add All\" button."));
        QCOMPARE(shown.title, form.applicationTitle());
        // The message uses the application title and no icon, unlike the error reports.
        QCOMPARE(shown.icon, MessageIcon::None);
    }

    void removalAndClearRespectTheHourglass()
    {
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        FileListWidget *list = control<FileListWidget>(form, "ListView1");
        // Removing from an empty list and clearing it must do nothing and show no message.
        list->removeSelectedItem();   // empty list: nothing to do
        form.PushButton8_Click();

        for (const char *path : {"a.tif", "b.tif", "b.tif", "c.tif"})
            list->appendItem(path);
        // Row 1 is the first of the two "b.tif" entries; only that item should be removed later.
        list->setCurrentItem(list->topLevelItem(1));

        // While the hourglass shows, Delete and PushButton8 are ignored, so all four items remain.
        form.setMousePointer(Pointer::Hourglass);
        QTest::keyClick(list, Qt::Key_Delete);
        form.PushButton8_Click();
        QCOMPARE(list->topLevelItemCount(), 4);

        form.setMousePointer(Pointer::Default);
        // Delete removes only the current item, leaving one "b.tif".
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(list->paths(), (QStringList{"a.tif", "b.tif", "c.tif"}));
        // Backspace is not a removal key.
        QTest::keyClick(list, Qt::Key_Backspace);
        QCOMPARE(list->topLevelItemCount(), 3);

        form.PushButton8_Click();
        QCOMPARE(list->topLevelItemCount(), 0);
        QVERIFY(m_platform->shownMessages.isEmpty());
    }

    void rearrangingCarriesTheClickedItem()
    {
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        // Showing the form gives the list real geometry, which visualItemRect and the
        // drop-position checks need.
        form.show();
        FileListWidget *list = control<FileListWidget>(form, "ListView1");
        for (const char *path : {"a.tif", "b.tif", "a.tif", "d.tif"})
            list->appendItem(path);
        const auto rowCentre = [&](int row) { return list->visualItemRect(list->topLevelItem(row)).center(); };
        // The scripted screen cursor position controls edge scrolling; this y value never scrolls.
        m_platform->cursor = QPoint(0, 330);   // a screen row that never scrolls

        // Pressing an item only marks it; nothing moves until the button is reported down.
        list->itemPressed(list->topLevelItem(0));
        list->pointerMoved(rowCentre(1));      // no button held: nothing moves
        QCOMPARE(list->paths(), (QStringList{"a.tif", "b.tif", "a.tif", "d.tif"}));

        list->buttonDown();
        // Dragging over a neighbour swaps the texts, and the current item follows the dragged
        // entry to row 1.
        list->pointerMoved(rowCentre(1));
        QCOMPARE(list->paths(), (QStringList{"b.tif", "a.tif", "a.tif", "d.tif"}));
        QCOMPARE(list->currentItem(), list->topLevelItem(1));

        // The target holds the same text as the dragged item, so nothing is exchanged.
        list->pointerMoved(rowCentre(2));      // same text: nothing exchanged
        QCOMPARE(list->paths(), (QStringList{"b.tif", "a.tif", "a.tif", "d.tif"}));
        // Moving over empty space below the items leaves the dragged item where it is.
        list->pointerMoved(QPoint(5, list->viewport()->height() - 2));   // empty area
        QCOMPARE(list->movingItem().row(), 1);

        list->pointerMoved(rowCentre(0));      // and back again
        QCOMPARE(list->paths(), (QStringList{"a.tif", "b.tif", "a.tif", "d.tif"}));

        // After the button is released, moves exchange nothing and the list cursor is back to the
        // arrow.
        list->buttonUp();
        list->pointerMoved(rowCentre(3));
        QCOMPARE(list->paths(), (QStringList{"a.tif", "b.tif", "a.tif", "d.tif"}));
        QCOMPARE(list->cursor().shape(), Qt::ArrowCursor);
    }

    void rearrangingScrollsNearTheScreenEdges()
    {
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        form.show();
        FileListWidget *list = control<FileListWidget>(form, "ListView1");
        for (int i = 0; i < 60; ++i)
            list->appendItem(QStringLiteral("file%1.tif").arg(i));
        const auto rect = [&](int row) { return list->visualItemRect(list->topLevelItem(row)); };
        const auto visible = [&](int row) { return list->viewport()->rect().contains(rect(row)); };
        // Finds the last row that fits fully inside the viewport before any scrolling.
        int last = 0;
        while (visible(last + 1))
            ++last;

        // At this screen height dragging onto the last visible row must not scroll, so the row
        // below stays hidden.
        m_platform->cursor = QPoint(0, 330);
        list->itemPressed(list->topLevelItem(last - 1));
        list->buttonDown();
        list->pointerMoved(rect(last).center());
        QVERIFY(!visible(last + 1));

        // At this lower screen position the same drag scrolls, and the next row comes into view;
        // the drag first steps back one row so that the move onto the last row counts again.
        m_platform->cursor = QPoint(0, 365);
        list->pointerMoved(rect(last - 1).center());
        list->pointerMoved(rect(last).center());
        QVERIFY(visible(last + 1));
    }

    // Each row names the button to click, its partner, the stored pair as text, and whether Frame6
    // ends enabled.
    void optionClicksStoreTheirPair_data()
    {
        QTest::addColumn<QString>("partner");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("frame6Enabled");
        QTest::newRow("Option2") << "Option1" << "Option2" << QStringList{"Option1=False", "Option2=True"} << true;
        QTest::newRow("Option1") << "Option2" << "Option1" << QStringList{"Option1=True", "Option2=False"} << true;
        QTest::newRow("Option4") << "Option3" << "Option4" << QStringList{"Option3=False", "Option4=True"} << true;
        QTest::newRow("Option3") << "Option4" << "Option3" << QStringList{"Option3=True", "Option4=False"} << true;
        // Only choosing Option6 disables Frame6, Text1 and PushButton4.
        QTest::newRow("Option6") << "Option5" << "Option6" << QStringList{"Option5=False", "Option6=True"} << false;
        QTest::newRow("Option5") << "Option6" << "Option5" << QStringList{"Option5=True", "Option6=False"} << true;
    }

    void optionClicksStoreTheirPair()
    {
        QFETCH(QString, partner);
        QFETCH(QString, button);
        QFETCH(QStringList, stored);
        QFETCH(bool, frame6Enabled);
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        // Start from the other choice of the pair, so the click really changes the selection.
        form.findChild<QRadioButton *>(partner)->click();
        form.findChild<QRadioButton *>(button)->click();
        QVERIFY(form.findChild<QRadioButton *>(button)->isChecked());
        // Reads the INI file directly, with the section prefix, to check the text actually written
        // rather than what the store returns.
        QSettings ini(m_settings->fileName(), QSettings::IniFormat);
        for (const QString &pair : stored) {
            const QStringList parts = pair.split('=');
            QCOMPARE(ini.value("Kestrune/" + parts.first()).toString(), parts.last());
        }
        QCOMPARE(control<QGroupBox>(form, "Frame6")->isEnabled(), frame6Enabled);
        QCOMPARE(control<QLineEdit>(form, "Text1")->isEnabled(), frame6Enabled);
        QCOMPARE(control<QPushButton>(form, "PushButton4")->isEnabled(), frame6Enabled);
    }

    void outputFolderBrowse_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        // The root path already ends in a separator, so the form must not add a second one.
        const QString root = native(QDir::rootPath());
        QTest::newRow("folder") << "/srv/scans/out" << native("/srv/scans/out/");
        QTest::newRow("root keeps its one separator") << root << root;
        // An empty answer stands for a cancelled browser.
        QTest::newRow("cancel") << "" << "";
    }

    void outputFolderBrowse()
    {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        answer = native(answer);
        Form1 form(*m_platform, *m_settings);
        form.Form_Load();
        // The browser must open at the last chosen folder, not at the path typed into Text1.
        m_settings->write(SettingKey::LastFolderDot, native("/earlier/choice"));
        control<QLineEdit>(form, "Text1")->setText(native("/typed/"));
        m_platform->folderAnswers.enqueue(answer);
        form.PushButton4_Click();

        QCOMPARE(m_platform->shownBrowsers.size(), 1);
        QCOMPARE(m_platform->shownBrowsers.first().title, QStringLiteral("Please select folder:"));
        QCOMPARE(m_platform->shownBrowsers.first().startFolder, native("/earlier/choice"));
        // A cancel leaves both Text1 and the last-folder setting untouched; otherwise Text1 shows
        // the answer with a trailing separator and the raw answer is stored.
        if (answer.isEmpty()) {
            QCOMPARE(control<QLineEdit>(form, "Text1")->text(), native("/typed/"));
            QCOMPARE(m_settings->read(SettingKey::LastFolderDot, "unset"), native("/earlier/choice"));
        } else {
            QCOMPARE(control<QLineEdit>(form, "Text1")->text(), shown);
            QCOMPARE(m_settings->read(SettingKey::LastFolderDot, "unset"), answer);
        }
        // The stored Text1 value must match the box after the click in every row, cancel included.
        QCOMPARE(m_settings->read(SettingKey::Text1, "unset"), control<QLineEdit>(form, "Text1")->text());
        QVERIFY(m_platform->shownMessages.isEmpty());
    }
};

QTEST_MAIN(Form1Test)
#include "tst_form1.moc"
