/*
 * Tests the main window's ways of adding files: the folder scan started by addFolderTree, drops on
 * the file list's viewport, the open dialog, and addDroppedPaths. They run against a scripted
 * platform that hands out queued answers (inputAnswers, folderAnswers, openFilesAnswers) and
 * records the prompts, folder browsers and message boxes it showed. init gives each test a fresh
 * fixture, a started window and a small file tree; cleanup destroys the window. Each test queues
 * its answers, triggers an adder, and then checks the list's paths, the progress bar text, the
 * boxes shown, the stored settings and the mouse pointer.
 */
#include "app/mainwindow.h"
#include "app/settingsstore.h"
#include "core/errorreport.h"
#include "core/nativepath.h"
#include "filelist/filelistwidget.h"
#include "fixtures/fileaccessoverride.h"
#include "fixtures/scriptedplatform.h"
#include "fixtures/windowfixture.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QMimeData>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrune;

namespace {

// Paths are compared in native form, which is how the list holds them.
QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// Creates an empty file, or truncates an existing one. The QVERIFY2 fails the current test, naming
// the path, when the file cannot be opened.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Returns a new QMimeData of file URLs, which the caller owns; every caller wraps it in a
// unique_ptr.
QMimeData *urlData(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

} // namespace

// The window's ways of adding whole folders: the scan button and drops.
class AddFolderTest : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // A fresh fixture and window for each test function, so the settings, the scripted answers and
    // the list never carry over from one test to the next.
    void init()
    {
        QVERIFY(resetFixture());
        QDir root(m_dir->path());
        m_form = std::make_unique<MainWindow>(*m_platform, *m_settings);
        m_form->startUp();

        // The tree the scans work on.
        QVERIFY(root.mkpath("tree/sub/deeper"));
        // The tree also holds names a scan must pass over (text, no extension, a "~$" prefix, dot
        // names) and a folder whose name contains "?". scanAddsMatchingFiles states which of them
        // the scan is expected to take.
        QVERIFY(root.mkpath("tree/what?"));
        for (const char *file : {"tree/a.tif", "tree/B.TIF", "tree/notes.txt", "tree/~$lock.tif", "tree/.hidden.tif",
                                 "tree/.readonly.tif", "tree/sub/c.tif", "tree/sub/deeper/d.tif",
                                 "tree/what?/e.tif", "tree/noextension"})
            touch(root.filePath(file));
        // The file is made readable by its owner only; the expected scan results still include it.
        QVERIFY(QFile::setPermissions(root.filePath("tree/.readonly.tif"), QFileDevice::ReadOwner));
        m_tree = native(root.filePath("tree"));
    }

    void cleanup()
    {
        // The window is destroyed before the fixture's folder is touched again, and no scan can
        // outlive the test.
        m_form.reset();
    }

    void scanPromptsWithStoredExtension()
    {
        // Nothing has stored an extension yet, so the first prompt shows "tif".
        m_form->addFolderTree();   // the scripted box answers with the empty text: cancel
        QCOMPARE(m_platform->shownInputs.last().defaultText, QStringLiteral("tif"));

        m_settings->write(SettingKey::Extension, "jpg");
        m_form->addFolderTree();
        // Both calls showed a prompt, and since both were cancelled no folder browser opened and
        // the stored extension was left as written.
        QCOMPARE(m_platform->shownInputs.size(), 2);
        const auto &shown = m_platform->shownInputs.last();
        QCOMPARE(shown.prompt, QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                                              "files, doc for all doc files, etc.)"));
        QCOMPARE(shown.title, m_form->applicationTitle());
        QCOMPARE(shown.defaultText, QStringLiteral("jpg"));
        QVERIFY(m_platform->shownBrowsers.isEmpty());
        QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), QStringLiteral("jpg"));
    }

    void extensionIsKeptWhenThePickerIsCancelled()
    {
        m_settings->write(SettingKey::LastFolder, m_tree);
        // Only the extension is answered, so the folder browser gets no queued folder and counts
        // as cancelled.
        m_platform->inputAnswers.enqueue("png");
        m_form->addFolderTree();
        QCOMPARE(m_platform->shownBrowsers.size(), 1);
        QCOMPARE(m_platform->shownBrowsers.first().title, QStringLiteral("Please select folder:"));
        QCOMPARE(m_platform->shownBrowsers.first().startFolder, m_tree);
        // The extension is stored as soon as it is answered, even though the browser was cancelled
        // afterwards.
        QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), QStringLiteral("png"));
        QCOMPARE(m_settings->read(SettingKey::LastFolder, "unset"), m_tree);
        QCOMPARE(m_form->mousePointer(), Pointer::Default);
        QCOMPARE(control<FileListWidget>(*m_form, "fileList")->topLevelItemCount(), 0);

        m_form->addFolderTree();
        // The next scan then offers the extension that was kept.
        QCOMPARE(m_platform->shownInputs.last().defaultText, QStringLiteral("png"));
    }

    void scanAddsMatchingFiles_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("expected");
        // The expected files for "tif": case does not matter, the ".readonly.tif" dot name is
        // taken, and "~$lock.tif", ".hidden.tif" and the file under "what?" are left out in every
        // row.
        const QStringList tifs{"a.tif", "B.TIF", ".readonly.tif", "sub/c.tif", "sub/deeper/d.tif"};
        QTest::newRow("tif") << "tif" << tifs;
        QTest::newRow("capitals") << "TIF" << tifs;
        QTest::newRow("everything") << "*"
                                    << QStringList{"a.tif", "B.TIF", ".readonly.tif", "notes.txt", "noextension",
                                                   "sub/c.tif", "sub/deeper/d.tif"};
        // An answer with a leading dot matches nothing, so the "nothing added" box comes up.
        QTest::newRow("leading dot") << ".tif" << QStringList{};
        QTest::newRow("nothing matches") << "docx" << QStringList{};
    }

    void scanAddsMatchingFiles()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        m_platform->inputAnswers.enqueue(answer);
        m_platform->folderAnswers.enqueue(m_tree);
        m_form->addFolderTree();

        // The answer is stored exactly as typed, whether or not anything matched.
        QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), answer);
        QCOMPARE(m_settings->read(SettingKey::LastFolder, "unset"), m_tree);
        QStringList added;
        for (const QString &path : control<FileListWidget>(*m_form, "fileList")->paths()) {
            QVERIFY2(path.startsWith(m_tree + QDir::separator()), qPrintable(path));
            added.append(QDir::fromNativeSeparators(path.mid(m_tree.size() + 1)));
        }
        // Folder by folder: the chosen folder's files first, then each level below.
        QCOMPARE(QSet<QString>(added.begin(), added.end()), QSet<QString>(expected.begin(), expected.end()));
        // Equal sets and equal sizes together rule out duplicates. The loop below then requires
        // the slash count never to drop, so no file comes after a deeper one.
        QCOMPARE(added.size(), expected.size());
        for (qsizetype i = 1; i < added.size(); ++i)
            QVERIFY(added.at(i).count('/') >= added.at(i - 1).count('/'));
        QCOMPARE(m_form->mousePointer(), Pointer::Default);
        if (expected.isEmpty()) {
            // Nothing added: the box says what was looked for, and where.
            QCOMPARE(m_platform->shownMessages.size(), 1);
            QCOMPARE(m_platform->shownMessages.first().text,
                     QStringLiteral("No files added.\r\rNo file with the extension \"%1\" was found in %2 or in "
                                    "the folders below it.").arg(answer, m_tree));
            QCOMPARE(m_platform->shownMessages.first().title, m_form->applicationTitle());
        } else {
            QVERIFY(m_platform->shownMessages.isEmpty());
        }
    }

    void tifTakesTiff_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("expected");
        // The answer "tif" also takes ".tiff" in any case, but "tiff" does not take ".tif". Each
        // row lists the names in the exact order expected.
        QTest::newRow("tif") << "tif" << QStringList{"a.tif", "B.TIF", "c.tiff", "D.Tiff"};
        QTest::newRow("TIF") << "TIF" << QStringList{"a.tif", "B.TIF", "c.tiff", "D.Tiff"};
        QTest::newRow("tiff") << "tiff" << QStringList{"c.tiff", "D.Tiff"};
        QTest::newRow("everything") << "*" << QStringList{"a.tif", "B.TIF", "c.tiff", "D.Tiff", "e.txt"};
    }

    void tifTakesTiff()
    {
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        QDir scans(m_dir->filePath("scans"));
        QVERIFY(scans.mkpath("."));
        for (const char *name : {"a.tif", "B.TIF", "c.tiff", "D.Tiff", "e.txt"})
            touch(scans.filePath(name));
        m_platform->inputAnswers.enqueue(answer);
        m_platform->folderAnswers.enqueue(native(scans.path()));
        m_form->addFolderTree();
        QStringList names;
        for (const QString &path : control<FileListWidget>(*m_form, "fileList")->paths())
            names << QFileInfo(path).fileName();
        QCOMPARE(names, expected);
        QVERIFY(m_platform->shownMessages.isEmpty());
    }

    // A file already in the list is not added again by any adder; the adder says how many it
    // passed over: in the box it shows anyway, else in the idle progress bar.
    void sameFolderTwiceAddsOnceAndSaysSo()
    {
        FileListWidget *list = control<FileListWidget>(*m_form, "fileList");
        auto *bar = control<QProgressBar>(*m_form, "progressBar");
        // The doubled separator spells the same file differently, so the scan must recognise c.tif
        // as listed when it meets it under sub.
        list->appendItem(native(m_tree + "//sub/c.tif"));   // the same file, spelt differently
        m_platform->inputAnswers.enqueue("tif");
        m_platform->folderAnswers.enqueue(native(m_tree + "/sub"));
        m_form->addFolderTree();
        // The earlier spelling stays in the list, and only d.tif is added; the skipped file is
        // reported in the progress bar because no box was shown.
        QCOMPARE(list->paths(), (QStringList{native(m_tree + "//sub/c.tif"), native(m_tree + "/sub/deeper/d.tif")}));
        QCOMPARE(bar->text(), QStringLiteral("1 file was already in the list and was not added again"));
        QVERIFY(m_platform->shownMessages.isEmpty());

        m_platform->inputAnswers.enqueue("tif");
        m_platform->folderAnswers.enqueue(native(m_tree + "/sub"));
        m_form->addFolderTree();
        QCOMPARE(list->topLevelItemCount(), 2);
        // This time nothing new was found, so the box appears and the skip count goes into its
        // text rather than into the bar.
        QCOMPARE(m_platform->shownMessages.size(), 1);
        QCOMPARE(m_platform->shownMessages.first().text,
                 QStringLiteral("No files added.\r\rAll 2 files with the extension \"tif\" in %1 and the folders "
                                "below it are in the list already.").arg(native(m_tree + "/sub")));
        // The browser now starts in the folder the last scan chose.
        QCOMPARE(m_platform->shownBrowsers.last().startFolder, native(m_tree + "/sub"));
        // The notice gives the bar back to its idle text.
        QTRY_COMPARE_WITH_TIMEOUT(bar->text(), QStringLiteral("Progress Bar"), 10000);
    }

    void everyAdderSkipsListedFiles_data()
    {
        QTest::addColumn<QString>("adder");
        QTest::newRow("open dialog") << "dialog";
        QTest::newRow("dropped files") << "drop";
        QTest::newRow("dropped folder") << "folder";
        QTest::newRow("opened with files") << "opened";
    }

    void everyAdderSkipsListedFiles()
    {
        QFETCH(QString, adder);
        FileListWidget *list = control<FileListWidget>(*m_form, "fileList");
        const QString a = native(m_tree + "/sub/c.tif");
        const QString b = native(m_tree + "/sub/deeper/d.tif");
        // c.tif is listed before each adder runs. Each adder then offers c.tif once and d.tif
        // twice (the folder row through sub's tree), so one file is added and two are passed over.
        list->appendItem(a);
        if (adder == "dialog") {
            m_platform->openFilesAnswers.enqueue({a, b, b});
            m_form->addFiles();
        } else if (adder == "drop") {
            std::unique_ptr<QMimeData> data(urlData({a, b, b}));
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &enter);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(list->viewport(), &drop);
        } else if (adder == "folder") {
            m_form->addDroppedPaths({native(m_tree + "/sub"), b});
        } else {
            // The command line's files reach the window as a drop does.
            m_form->addDroppedPaths({a, b, native(m_tree + "/sub/./deeper/d.tif")});
        }
        QCOMPARE(list->paths(), (QStringList{a, b}));
        QCOMPARE(control<QProgressBar>(*m_form, "progressBar")->text(),
                 QStringLiteral("2 files were already in the list and were not added again"));
        QVERIFY(m_platform->shownMessages.isEmpty());
    }

    void windowStaysResponsiveDuringAWideScan()
    {
        QDir wide(m_dir->filePath("wide"));
        QVERIFY(wide.mkpath("."));
        // Ten thousand files make the scan long enough for the zero-interval timer below to fire
        // many times while it runs.
        for (int i = 0; i < 10000; ++i)
            touch(wide.filePath(QStringLiteral("scan%1.tif").arg(i)));
        // This path is listed before the scan starts; the expected count of 10001 shows it
        // survives every clearList call the timer makes.
        control<FileListWidget>(*m_form, "fileList")->appendItem("already listed.tif");

        int ticks = 0;
        int ticksWithHourglass = 0;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            ++ticks;
            if (m_form->mousePointer() == Pointer::Hourglass)
                ++ticksWithHourglass;
            // Clearing while the hourglass shows must leave the list alone.
            m_form->clearList();
        });
        ticker.start();
        m_platform->inputAnswers.enqueue("tif");
        m_platform->folderAnswers.enqueue(native(wide.path()));
        m_form->addFolderTree();
        ticker.stop();

        QCOMPARE(control<FileListWidget>(*m_form, "fileList")->topLevelItemCount(), 10001);
        QVERIFY2(ticksWithHourglass > 10, qPrintable(QString::number(ticksWithHourglass)));
        // The timer only fires while the scan lets events run, and every one of those ticks must
        // have seen the hourglass.
        QCOMPARE(ticks, ticksWithHourglass);
        QCOMPARE(m_form->mousePointer(), Pointer::Default);
    }

    // A second scan started while the first lets the window run ends first; the hourglass stays
    // until the outer one has added its last file.
    void nestedScanKeepsTheHourglassUntilTheOuterEnds()
    {
        QDir wide(m_dir->filePath("wide"));
        QVERIFY(wide.mkpath("."));
        for (int i = 0; i < 2000; ++i)
            touch(wide.filePath(QStringLiteral("scan%1.tif").arg(i)));
        FileListWidget *list = control<FileListWidget>(*m_form, "fileList");

        bool innerRan = false;
        int pointerAfterInner = -1;
        int outerFilesAfterInner = -1;
        // The inner scan starts on the first event the outer scan lets through. It gets the second
        // queued answers and adds sub's two files.
        QTimer::singleShot(0, this, [&] {
            innerRan = true;
            m_form->addFolderTree();
            pointerAfterInner = m_form->mousePointer();
            outerFilesAfterInner = list->topLevelItemCount();
        });
        // Answers are taken in order: the outer scan gets "tif" and the wide folder, the inner one
        // "tif" and sub.
        m_platform->inputAnswers << "tif" << "tif";
        m_platform->folderAnswers << native(wide.path()) << native(m_tree + "/sub");
        m_form->addFolderTree();

        QVERIFY(innerRan);
        // After the inner scan ends, the hourglass must still show, because the outer scan is
        // still running.
        QCOMPARE(pointerAfterInner, Pointer::Hourglass);
        // Fewer than the full 2002 items at that point means the outer scan had not finished when
        // the inner one returned.
        QVERIFY2(outerFilesAfterInner < 2000 + 2, "the inner scan ran while the outer one was adding");
        QCOMPARE(m_form->mousePointer(), Pointer::Default);
        QCOMPARE(list->topLevelItemCount(), 2000 + 2);
        QVERIFY(m_platform->shownMessages.isEmpty());
    }

    void dragOverRefusesDataWithoutFiles()
    {
        FileListWidget *list = control<FileListWidget>(*m_form, "fileList");
        auto text = std::make_unique<QMimeData>();
        text->setText("just words");
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, text.get(), Qt::LeftButton, Qt::NoModifier);
        // Plain text carries no URLs, so the drag is refused on entering.
        QCoreApplication::sendEvent(list->viewport(), &refused);
        QVERIFY(!refused.isAccepted());

        auto web = std::make_unique<QMimeData>();
        web->setUrls({QUrl("https://example.com/a.tif")});
        QDragEnterEvent remote(QPoint(5, 5), Qt::CopyAction, web.get(), Qt::LeftButton, Qt::NoModifier);
        // A URL that is not a local file is refused as well.
        QCoreApplication::sendEvent(list->viewport(), &remote);
        QVERIFY(!remote.isAccepted());

        std::unique_ptr<QMimeData> files(urlData({m_tree + "/a.tif"}));
        QDragEnterEvent accepted(QPoint(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &accepted);
        QVERIFY(accepted.isAccepted());

        // Dropping text sent straight to the viewport adds nothing either.
        QDropEvent dropText(QPointF(5, 5), Qt::CopyAction, text.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &dropText);
        QCOMPARE(list->topLevelItemCount(), 0);
    }

    void dropNeverAnswersMove_data()
    {
        QTest::addColumn<int>("offered");
        QTest::addColumn<bool>("accepted");
        // When copy is on offer, the drop is accepted as a copy even though the proposed action is
        // move. With move alone, the drop is left unaccepted.
        QTest::newRow("copy or move offered") << int(Qt::CopyAction | Qt::MoveAction) << true;
        QTest::newRow("move only") << int(Qt::MoveAction) << false;
    }

    void dropNeverAnswersMove()
    {
        QFETCH(int, offered);
        QFETCH(bool, accepted);
        // A shift-drag from a file manager proposes a move; answering it would let the source delete the file.
        std::unique_ptr<QMimeData> data(urlData({m_tree + "/a.tif"}));
        const auto actions = Qt::DropActions(offered);
        QDragEnterEvent enter(QPoint(5, 5), actions, data.get(), Qt::LeftButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(control<FileListWidget>(*m_form, "fileList")->viewport(), &enter);
        QDropEvent drop(QPointF(5, 5), actions, data.get(), Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(drop.proposedAction(), Qt::MoveAction);
        QCoreApplication::sendEvent(control<FileListWidget>(*m_form, "fileList")->viewport(), &drop);
        // The file is in the list in both rows; only the action answered back to the source
        // differs.
        QCOMPARE(control<FileListWidget>(*m_form, "fileList")->paths(), QStringList{native(m_tree + "/a.tif")});
        QCOMPARE(drop.isAccepted(), accepted);
        if (accepted)
            QCOMPARE(drop.dropAction(), Qt::CopyAction);
    }

    void dropAddsFilesAsTheyAreAndFoldersWhole()
    {
        const QString textFile = native(m_tree + "/notes.txt");
        const QString missing = native(m_dir->filePath("vanished.tif"));
        const QString other = native(m_tree + "/sub/deeper/d.tif");
        // Dropped in this order: a text file, a path that does not exist, a folder, and a file
        // inside that folder.
        std::unique_ptr<QMimeData> data(urlData({textFile, missing, native(m_tree + "/sub"), other}));

        int ticksWithHourglass = 0;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (m_form->mousePointer() == Pointer::Hourglass)
                ++ticksWithHourglass;
        });
        ticker.start();
        // A drop reaches the list only after its drag was accepted on entering.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(control<FileListWidget>(*m_form, "fileList")->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(control<FileListWidget>(*m_form, "fileList")->viewport(), &drop);
        ticker.stop();

        // The file dropped after its folder was found in that folder already.
        QCOMPARE(control<FileListWidget>(*m_form, "fileList")->paths(),
                 (QStringList{textFile, native(m_tree + "/sub/c.tif"), other}));
        QCOMPARE(control<QProgressBar>(*m_form, "progressBar")->text(),
                 QStringLiteral("1 file was already in the list and was not added again"));
        // Dropped paths must never bring up the hourglass or the extension prompt.
        QCOMPARE(ticksWithHourglass, 0);
        QVERIFY(m_platform->shownMessages.isEmpty());
        QVERIFY(m_platform->shownInputs.isEmpty());
    }

    // A folder that may not be read is named in a box, and the files around it are still added.
    void unreadableFolderIsNamed_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("Add All TIFF File(s) In Folder") << false;
        QTest::newRow("dropped folder") << true;
    }

    void unreadableFolderIsNamed()
    {
        QFETCH(bool, dropped);
        const QString locked = m_tree + QDir::separator() + "sub";
        // Removing all permissions leaves sub unlistable to an ordinary user.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
        {
            FileAccessOverrideDropped asOrdinaryUser;
            // If c.tif can still be listed here, the process reads folders regardless of
            // permissions. The permissions are put back before skipping, so the folder can be
            // removed afterwards.
            if (QDir(locked).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).contains("c.tif")) {
                QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                QSKIP("This process reads folders whatever their permissions");
            }
            if (dropped) {
                m_form->addDroppedPaths({m_tree});
            } else {
                m_platform->inputAnswers.enqueue("tif");
                m_platform->folderAnswers.enqueue(m_tree);
                m_form->addFolderTree();
            }
        }
        // Permissions are restored before the checks, so a failing QVERIFY cannot leave an
        // undeletable folder behind.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY(control<FileListWidget>(*m_form, "fileList")->paths().contains(native(m_tree + "/a.tif")));
        QCOMPARE(m_platform->shownMessages.size(), 1);
        // The box names the folder by the same path that was locked.
        QVERIFY2(m_platform->shownMessages.first().text.contains(
                     QStringLiteral("The folder %1 could not be read (no permission)").arg(locked)),
                 qPrintable(m_platform->shownMessages.first().text));
    }

    void droppedFolderFollowsTheScanRules()
    {
        QDir root(m_dir->path());
        QVERIFY(root.mkpath("second"));
        QVERIFY(root.mkpath("empty"));
        touch(m_dir->filePath("second/f.doc"));
        // A dropped folder takes every file whatever its extension, as the scan's "*" answer does.
        // An empty folder and a missing path add nothing, and the last dropped folder's file comes
        // last.
        m_form->addDroppedPaths({m_tree, native(m_dir->filePath("empty")), native(m_dir->filePath("gone")),
                                       native(m_dir->filePath("second"))});
        QStringList added = control<FileListWidget>(*m_form, "fileList")->paths();
        QCOMPARE(added.last(), native(m_dir->filePath("second/f.doc")));
        added.removeLast();
        QSet<QString> relative;
        for (const QString &path : added)
            relative.insert(QDir::fromNativeSeparators(path.mid(m_tree.size() + 1)));
        QCOMPARE(relative, (QSet<QString>{"a.tif", "B.TIF", ".readonly.tif", "notes.txt", "noextension", "sub/c.tif",
                                          "sub/deeper/d.tif"}));
        QCOMPARE(added.size(), relative.size());
    }

    void dropKeepsTheDroppedOrderAndSortsEachFolder()
    {
        QDir root(m_dir->path());
        QVERIFY(root.mkpath("pages/part10"));
        QVERIFY(root.mkpath("pages/part2"));
        // Created in a shuffled order; each folder's files must still come in name order.
        for (const char *file : {"pages/p10.tif", "pages/P3.TIF", "pages/part2/b.tif", "pages/p1.tif",
                                 "pages/part10/a.tif", "pages/p2.tif", "z-first.tif", "a-last.tif"})
            touch(root.filePath(file));
        // Dropped entries keep the order they were dropped in; only the contents of the dropped
        // folder are sorted.
        m_form->addDroppedPaths({native(m_dir->filePath("z-first.tif")), native(m_dir->filePath("pages")),
                                       native(m_dir->filePath("a-last.tif"))});
        QStringList relative;
        for (const QString &path : control<FileListWidget>(*m_form, "fileList")->paths())
            relative << QDir::fromNativeSeparators(path.mid(m_dir->path().size() + 1));
        // Within a folder, names sort ignoring case and with numbers by value (p2 before P3 before
        // p10, part2 before part10), and a folder's files come before its subfolders.
        QCOMPARE(relative, (QStringList{"z-first.tif", "pages/p1.tif", "pages/p2.tif", "pages/P3.TIF",
                                        "pages/p10.tif", "pages/part2/b.tif", "pages/part10/a.tif", "a-last.tif"}));
    }

    // Names are bytes: one written under a Latin-1 locale, one with a lone continuation byte, in a
    // folder named in Latin-1. The scan and a drop list them by their own bytes, shown with U+FFFD.
    void namesThatAreNotUtf8AreListedWhole_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("scan") << false;
        QTest::newRow("drop") << true;
    }

    void namesThatAreNotUtf8AreListedWhole()
    {
        QFETCH(bool, dropped);
        const QByteArray folder = QFile::encodeName(m_dir->path()) + "/bytes-\xe9";
        const QList<QByteArray> files{folder + "/cont-\x80.tif", folder + "/lat1-\xe9.tif"};
        // The folder and files are made with POSIX calls on the raw bytes, so no conversion
        // through QString can change the names on disk.
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        for (const QByteArray &file : files) {
            const int descriptor = ::open(file.constData(), O_CREAT | O_WRONLY, 0600);
            QVERIFY(descriptor >= 0);
            ::close(descriptor);
        }
        if (dropped) {
            auto *data = new QMimeData;
            // Each URL is built from the percent-encoded bytes, so the drop carries the exact
            // names that are on disk.
            data->setUrls({QUrl::fromEncoded("file://" + files.at(0).toPercentEncoding("/")),
                           QUrl::fromEncoded("file://" + files.at(1).toPercentEncoding("/"))});
            const std::unique_ptr<QMimeData> owned(data);
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(control<FileListWidget>(*m_form, "fileList")->viewport(), &enter);
            QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(control<FileListWidget>(*m_form, "fileList")->viewport(), &drop);
        } else {
            m_platform->inputAnswers.enqueue("tif");
            m_platform->folderAnswers.enqueue(pathFromBytes(folder));
            m_form->addFolderTree();
        }

        const FileListWidget *list = control<FileListWidget>(*m_form, "fileList");
        // The list must hold paths that convert back to the original bytes, while the shown text
        // replaces the byte that is not valid UTF-8.
        QCOMPARE(list->paths(), (QStringList{pathFromBytes(files.at(0)), pathFromBytes(files.at(1))}));
        QCOMPARE(list->topLevelItem(1)->text(0), m_dir->path() + QStringLiteral("/bytes-\uFFFD/lat1-\uFFFD.tif"));
        QVERIFY(m_platform->shownMessages.isEmpty());
        // The folder is removed by its bytes here rather than left for the temporary folder's own
        // cleanup.
        std::filesystem::remove_all(folder.toStdString());
    }

    void closingTheWindowStopsAScanWhereItIs()
    {
        QDir root(m_dir->path());
        QVERIFY(root.mkpath("big"));
        constexpr int files = 5000;
        for (int i = 0; i < files; ++i)
            touch(root.filePath(QStringLiteral("big/p%1.tif").arg(i)));
        m_form->show();
        // The close is queued to run on the first event the scan lets through, so the window
        // closes partway through the scan.
        QTimer::singleShot(0, m_form.get(), [this] { m_form->close(); });
        m_form->addDroppedPaths({native(root.filePath("big"))});
        QVERIFY(!m_form->isVisible());
        // Fewer than all 5000 files listed shows that the scan stopped once the window closed.
        QVERIFY(control<FileListWidget>(*m_form, "fileList")->paths().size() < files);
        QCOMPARE(m_form->mousePointer(), Pointer::Default);
    }

private:
    std::unique_ptr<MainWindow> m_form;
    QString m_tree;
};

QTEST_MAIN(AddFolderTest)
#include "tst_addfolder.moc"
