/*
 * End-to-end tests that drive MainWindow through a scripted platform, feed it generated grayscale
 * TIFFs, and judge each run by its message boxes, by the files left in the temp and output
 * folders, and by the saved documents. Some documents are checked by reading word/document.xml out
 * of the zip, others by having LibreOffice render them and counting pages and pictures. init()
 * rebuilds the fixture folders and a fresh window before every test. A test fills the list, queues
 * any answers the platform should give to dialogs, and calls convert(), which waits for
 * conversionEnded and checks that the window is back at rest. Zero-interval timers poll the
 * progress bar during a run to act at a chosen moment.
 */
#include "app/mainwindow.h"
#include "app/settingsstore.h"
#include "app/textprogressbar.h"
#include "convert/finalmessage.h"
#include "core/errorreport.h"
#include "filelist/filelistwidget.h"
#include "fixtures/fileaccessoverride.h"
#include "fixtures/libreofficecheck.h"
#include "fixtures/scriptedplatform.h"
#include "fixtures/tiffwriter.h"
#include "fixtures/windowfixture.h"
#include "fixtures/zipmember.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QSet>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace kestrune;

namespace {

} // namespace

// The whole program from the list to the saved documents: the window with the scripted platform,
// the real splitter and converter, the real document writer, and LibreOffice opening the result.
class EndToEndTest : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    // Fails the whole suite before any test runs when test::missingLibreOfficeTools() names
    // anything, since several tests render their documents with LibreOffice.
    void initTestCase()
    {
        const QString missing = test::missingLibreOfficeTools();
        if (!missing.isEmpty())
            QFAIL(qPrintable("Install the test tools first (make test does): " + missing));
    }

    void init()
    {
        // resetFixture gets the three relative folders to create; a false return fails the test
        // before a window exists.
        QVERIFY(resetFixture({"temp", "in/more", "out"}));
        // The platform's TEMP value points into the fixture's temp folder, which convert() and the
        // close test require to be empty after a run.
        m_platform->environmentValues.insert("TEMP", m_dir->filePath("temp"));
        // A new window per test, built on the scripted platform and settings; startUp() runs
        // before any control is touched.
        m_form = std::make_unique<MainWindow>(*m_platform, *m_settings);
        m_form->startUp();
        // The trailing separator is part of the text; the refusal test's expected "gone/ was not
        // found." shows the field is echoed back with it.
        control<QLineEdit>(*m_form, "outputFolderEdit")->setText(m_dir->filePath("out") + QDir::separator());
    }

    // "Open Folder" on a system with nothing to show folders says so and names the folder.
    void openFolderThatCannotOpenSaysSo()
    {
        // One real single-page file, so the run ends with a box that offers to open the folder.
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/one.tif", 1));
        // With desktopOpens false the platform fails to open anything, and the queued OpenFolder
        // answer picks that button on the closing box.
        m_platform->desktopOpens = false;
        m_platform->messageAnswers.enqueue(MessageAnswer::OpenFolder);
        convert();
        // The attempt is still recorded, and the next box names the same native path the attempt
        // used.
        QCOMPARE(m_platform->openedTargets, QStringList{native("out")});
        QCOMPARE(m_platform->shownMessages.last().text, folderNotOpenedMessage(native("out")));
    }

    void documentsOpenInLibreOfficeWithEveryPage()
    {
        // Combine mode, saved into the chosen folder: 3 + 1 + 12 pictures, page breaks only within a file.
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/three.tif", 3));
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/more/one.tif", 1));
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/twelve.tif", 12));
        // native() rather than tiff(): the path is listed but no file is written, so it reports
        // "file not found" while the other three give 3 + 1 + 12 = 16 pages.
        control<FileListWidget>(*m_form, "fileList")->appendItem(native("in/missing.tif"));
        convert();
        QCOMPARE(m_platform->shownMessages.last().text,
                 "Finished with problems.\n\nSaved: " + native("out/convert_result.doc")
                     + "\n\nThese files gave no pages:\n" + native("in/missing.tif") + ": file not found");
        QCOMPARE(m_platform->shownMessages.last().icon, MessageIcon::Warning);
        QCOMPARE(m_platform->shownMessages.last().buttons, MessageButtons::OkOpenFolder);
        const QString combined = m_dir->filePath("out/convert_result.doc");
        QVERIFY(QFile::exists(combined));
        // Moved to a fixed name so the document can be rendered at the end alongside the
        // separate-mode documents.
        QVERIFY(QFile::rename(combined, m_dir->filePath("out/combined.doc")));

        // Separate mode beside the originals, with autosize; a file that yields no page gets no
        // document, and the final box names it.
        m_form->clearList();
        control<QRadioButton>(*m_form, "separateOption")->click();
        control<QRadioButton>(*m_form, "saveBesideOriginalOption")->click();
        control<QRadioButton>(*m_form, "autosizeOption")->click();
        // Choosing to save beside the originals disables the output folder frame.
        QVERIFY(!control<QGroupBox>(*m_form, "outputFolderFrame")->isEnabled());
        // Two files named pair.tif in different folders give two documents in two folders,
        // matching the closing box text below.
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/pair.tif", 2));
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/more/pair.tif", 1));
        // Bytes that are not a TIFF produce the "not a TIFF file" reason.
        QFile notTiff(m_dir->filePath("in/notes.tif"));
        QVERIFY(notTiff.open(QIODevice::WriteOnly));
        notTiff.write("this is not a TIFF file");
        notTiff.close();
        control<FileListWidget>(*m_form, "fileList")->appendItem(native("in/notes.tif"));
        // A zero-length file produces the "empty file" reason; neither bad file gets a document.
        QFile empty(m_dir->filePath("in/empty.tif"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        control<FileListWidget>(*m_form, "fileList")->appendItem(native("in/empty.tif"));
        convert();
        QCOMPARE(m_platform->shownMessages.last().text,
                 "Finished with problems.\n\nSaved: 2 documents in 2 folders, the first in " + native("in")
                     + "\n\nThese files gave no pages:\n" + native("in/notes.tif") + ": not a TIFF file\n"
                     + native("in/empty.tif") + ": empty file");
        QVERIFY(!QFile::exists(m_dir->filePath("in/notes.doc")));
        QVERIFY(!QFile::exists(m_dir->filePath("in/empty.doc")));
        // LibreOffice names its PDFs after the documents, so the second "pair" gets a name of its own.
        QVERIFY(QFile::rename(m_dir->filePath("in/more/pair.doc"), m_dir->filePath("in/more/pair-second.doc")));

        const QStringList documents{m_dir->filePath("out/combined.doc"), m_dir->filePath("in/pair.doc"),
                                    m_dir->filePath("in/more/pair-second.doc")};
        const QList<test::RenderedDocument> rendered = test::renderWithLibreOffice(documents, m_dir->filePath("lo"));
        // Pages and pictures per document, in the order of the documents list: 16 for the combined
        // run, then 2 and 1 for the two pair files.
        const QList<QPair<int, int>> expected{{16, 16}, {2, 2}, {1, 1}};
        QCOMPARE(rendered.size(), expected.size());
        for (qsizetype i = 0; i < rendered.size(); ++i) {
            QVERIFY2(rendered.at(i).error.isEmpty(), qPrintable(rendered.at(i).error));
            const QPair<int, int> pagesAndImages{rendered.at(i).pages, rendered.at(i).images};
            QCOMPARE(pagesAndImages, expected.at(i));
        }
    }

    // A scanned folder combines in name order, whatever order its files were made in.
    void scannedFolderCombinesInNameOrder()
    {
        // Thirteen files written in a shuffled order; the fixed seed 29 makes that order the same
        // on every run without being name order.
        QVERIFY(QDir().mkpath(m_dir->filePath("in/scans")));
        QList<int> numbers;
        for (int i = 1; i <= 13; ++i)
            numbers << i;
        QRandomGenerator random(29);
        std::shuffle(numbers.begin(), numbers.end(), random);
        // Each page a little wider than the one before, so the pictures' order shows in their sizes.
        for (const int i : std::as_const(numbers)) {
            // The upper-case P13.TIF must still be picked up for the "tif" extension, and the
            // expected list puts p10 after p9, so the order is numeric and not plain text order.
            const QString name = i == 13 ? QStringLiteral("P13.TIF") : QStringLiteral("p%1.tif").arg(i);
            // Width 300 + 10 * i, so p1 is 310 wide and P13 is 430, each one wider than the one
            // before.
            QVERIFY(fixture::writeGrayTiff(m_dir->filePath("in/scans/" + name), {QSize(300 + 10 * i, 800)}));
        }
        // The extension prompt is answered with "tif" and the folder picker with in/scans, both
        // before addFolderTree() asks.
        m_platform->inputAnswers.enqueue("tif");
        m_platform->folderAnswers.enqueue(native("in/scans"));
        m_form->addFolderTree();
        QStringList names;
        for (const QString &path : control<FileListWidget>(*m_form, "fileList")->paths())
            names << QFileInfo(path).fileName();
        QCOMPARE(names, (QStringList{"p1.tif", "p2.tif", "p3.tif", "p4.tif", "p5.tif", "p6.tif", "p7.tif", "p8.tif",
                                     "p9.tif", "p10.tif", "p11.tif", "p12.tif", "P13.TIF"}));
        convert();
        QVERIFY(m_platform->shownMessages.last().text.startsWith("Done.\n\nSaved: "));

        const QString document = m_dir->filePath("out/convert_result.doc");
        // Each picture's extent cx in the document XML is its width in EMU, in document order, so
        // strictly rising widths prove the pages follow name order.
        const QByteArray body = test::zipMember(document, "word/document.xml");
        QList<qint64> widths;
        const QRegularExpression extent(QStringLiteral("extent cx=\"(\\d+)\""));
        QRegularExpressionMatchIterator extents = extent.globalMatch(QString::fromUtf8(body));
        while (extents.hasNext())
            widths << extents.next().captured(1).toLongLong();
        QCOMPARE(widths.size(), 13);
        for (qsizetype i = 1; i < widths.size(); ++i)
            QVERIFY2(widths.at(i - 1) < widths.at(i), qPrintable(QStringLiteral("picture %1 is not wider than %2").arg(i + 1).arg(i)));
        const QList<test::RenderedDocument> rendered = test::renderWithLibreOffice({document}, m_dir->filePath("lo"));
        QCOMPARE(rendered.size(), 1);
        QVERIFY2(rendered.first().error.isEmpty(), qPrintable(rendered.first().error));
        // Thirteen pages for thirteen pictures: every page was written full size in its own page.
        QCOMPARE(rendered.first().pages, 13);
        QCOMPARE(rendered.first().images, 13);
    }

    void progressShowsTheFileNameAsItIs()
    {
        // The name holds %p and %v, which QProgressBar's format text would replace, so the bar
        // must show the name unchanged.
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/100%p of %v.tif", 1));
        QSet<QString> shown;
        QTimer watcher;
        // Polls on every event loop pass during the run and collects each distinct bar text,
        // because only the presence of the right text matters.
        connect(&watcher, &QTimer::timeout, this, [&] { shown.insert(control<TextProgressBar>(*m_form, "progressBar")->text()); });
        watcher.start(0);
        convert();
        QVERIFY(std::any_of(shown.cbegin(), shown.cend(),
                            [](const QString &text) { return text.startsWith("Processing: 100%p of %v.tif"); }));
    }

    void failedSaveIsReportedAndTheRunEnds_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<QString>("reason");
        // Each row pairs how the save is made to fail with the reason the closing box must give.
        QTest::newRow("read-only output folder") << true << "no permission to write in this folder: choose another folder";
        QTest::newRow("name held by a folder") << false << "a folder has this name: rename it or choose another folder";
    }

    // A save that fails is reported as it happens, and the closing box says which document is
    // missing and what to do; it never says "Done.".
    void failedSaveIsReportedAndTheRunEnds()
    {
        QFETCH(bool, readOnlyFolder);
        QFETCH(QString, reason);
        const QString out = m_dir->filePath("out");
        const QString target = m_dir->filePath("out/convert_result.doc");
        // In the folder-name row, a directory sits at the exact path the document would take, so
        // the save meets a folder instead of a file.
        if (!readOnlyFolder)
            QVERIFY(QDir().mkpath(target));
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/a.tif", 1));
        // A folder that is read-only from the start is refused before the first page; one that
        // turns read-only while the page converts fails at the save.
        QTimer lockWhenConverting;
        lockWhenConverting.setInterval(0);
        // Drops write permission on the output folder as soon as the bar shows a page being
        // processed, then stops so it fires only once.
        connect(&lockWhenConverting, &QTimer::timeout, this, [&] {
            if (control<TextProgressBar>(*m_form, "progressBar")->text().startsWith("Processing")) {
                QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                lockWhenConverting.stop();
            }
        });
        {
            // Scoped object for this block only; the permissions are restored before it ends.
            FileAccessOverrideDropped asOrdinaryUser;
            if (readOnlyFolder)
                lockWhenConverting.start();
            convert();
            // Write permission comes back inside the block so the later folder checks and the
            // fixture reset can work.
            QVERIFY(QFile::setPermissions(out, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        // Exactly two boxes: the failure report during the run, then the closing box.
        QCOMPARE(m_platform->shownMessages.size(), 2);
        QVERIFY(m_platform->shownMessages.at(0).text.contains(Location::StartConverting));
        QVERIFY(m_platform->shownMessages.at(0).text.startsWith("Cannot save " + QDir::toNativeSeparators(target)));
        QCOMPARE(m_platform->shownMessages.at(1).text,
                 "Finished with problems.\n\nNo document was saved.\n\nThese documents could not be saved:\n"
                     + QDir::toNativeSeparators(target) + ": " + reason);
        QCOMPARE(m_platform->shownMessages.at(1).icon, MessageIcon::Warning);
        QVERIFY(!m_form->isConverting());
        // The blocking directory is still there only in the folder-name row.
        QCOMPARE(QFileInfo(target).isDir(), !readOnlyFolder);
        // Files, hidden and system entries included, must be absent, so no partial document is
        // left behind.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 0);
    }

    void aRefusedRunSaysWhyOverAWindowThatOffersANewRun_data()
    {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<QString>("messageStart");
        QTest::addColumn<QString>("messageEnd");
        QTest::newRow("empty list") << false << "out" << "No files added." << "";
        // "gone" is never created, while "in/a.tif" is written by tiff() in the test, so the third
        // row points at a file.
        QTest::newRow("missing output folder") << true << "gone" << "Folder does not exist." << "gone/ was not found.";
        QTest::newRow("output folder is a file") << true << "in/a.tif" << "Folder does not exist."
                                                 << "in/a.tif is a file, not a folder.";
    }

    // The refusal is the run's only box; convert() checks that it does not stand over a button
    // that still offers to stop.
    void aRefusedRunSaysWhyOverAWindowThatOffersANewRun()
    {
        QFETCH(bool, listed);
        QFETCH(QString, outputFolder);
        QFETCH(QString, messageStart);
        QFETCH(QString, messageEnd);
        // Written even when not listed, so the "output folder is a file" row finds a real file.
        const QString input = tiff("in/a.tif", 1);
        if (listed)
            control<FileListWidget>(*m_form, "fileList")->appendItem(input);
        control<QLineEdit>(*m_form, "outputFolderEdit")->setText(m_dir->filePath(outputFolder) + QDir::separator());
        convert();
        QCOMPARE(m_platform->shownMessages.size(), 1);
        const QString &message = m_platform->shownMessages.front().text;
        QVERIFY2(message.startsWith(messageStart) && message.endsWith(messageEnd), qPrintable(message));
        // A refused run saves nothing in the default output folder.
        QCOMPARE(QDir(m_dir->filePath("out")).entryList(QDir::Files).size(), 0);
    }

    void closingTheWindowStopsTheRunAndLeavesNothing()
    {
        // Sixty pages keep the run going long enough to close the window in mid-run.
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/long.tif", 60));
        // Shown so that close() has a visible window to hide, which the check after the run relies
        // on.
        m_form->show();
        // Closes as soon as the run shows its first file, while its tools are at work.
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (control<TextProgressBar>(*m_form, "progressBar")->text().startsWith(QStringLiteral("Processing:"))) {
                watcher.stop();
                m_form->close();
            }
        });
        watcher.start(0);
        // The spy exists before the start, so a quick end cannot be missed.
        QSignalSpy ended(m_form.get(), &MainWindow::conversionEnded);
        // Started directly instead of through convert(), which expects a closing box; a closed
        // window shows none.
        m_form->startOrStopConverting();
        QVERIFY(ended.wait(RunLimitMs));
        QVERIFY(!m_form->isConverting());
        QVERIFY(!m_form->isVisible());
        QVERIFY(m_platform->shownMessages.isEmpty());
        // Stopping by closing must clear the temp folder and leave no document.
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
        QVERIFY(QDir(m_dir->filePath("out")).isEmpty());
    }

    // A second run into the same folder asks before it saves over the first run's document.
    void secondRunAsksBeforeReplacing_data()
    {
        QTest::addColumn<MessageAnswer>("answer");
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<int>("secondPages");
        // Replace leaves one document holding the second run's 2 pictures; Keep both adds
        // "convert_result (2).doc", which sorts first by name since a space comes before a dot.
        QTest::newRow("replace") << MessageAnswer::Replace << QStringList{"convert_result.doc"} << 2;
        QTest::newRow("keep both") << MessageAnswer::KeepBoth
                                   << QStringList{"convert_result (2).doc", "convert_result.doc"} << 2;
        // Cancel leaves only the first run's 1-picture document.
        QTest::newRow("cancel") << MessageAnswer::Cancel << QStringList{"convert_result.doc"} << 1;
    }

    void secondRunAsksBeforeReplacing()
    {
        QFETCH(MessageAnswer, answer);
        QFETCH(QStringList, documents);
        QFETCH(int, secondPages);
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/first.tif", 1));
        convert();
        QVERIFY(m_platform->shownMessages.last().text.startsWith("Done."));
        // Index at which the second run's replace question will appear.
        const qsizetype shown = m_platform->shownMessages.size();

        m_form->clearList();
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/second.tif", 2));
        m_platform->messageAnswers.enqueue(answer);
        convert();
        const MessageBoxRequest question = m_platform->shownMessages.at(shown);
        QCOMPARE(question.buttons, MessageButtons::ReplaceKeepBothCancel);
        QVERIFY(question.text.startsWith("This document exists already:\n" + native("out/convert_result.doc") + "\n"));
        // Hidden files count too, so nothing temporary may remain beside the documents.
        QCOMPARE(QDir(m_dir->filePath("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name), documents);
        // The newest document holds the second run's pages, unless the run was cancelled.
        const QString newest = m_dir->filePath("out/" + documents.first());
        const QList<test::RenderedDocument> rendered = test::renderWithLibreOffice({newest}, m_dir->filePath("lo"));
        QCOMPARE(rendered.size(), 1);
        QCOMPARE(rendered.first().images, secondPages);
        // A cancelled run converts nothing and shows no closing box.
        QCOMPARE(m_platform->shownMessages.size(), shown + (answer == MessageAnswer::Cancel ? 1 : 2));
    }

    void stopConvertingStopsBeforeTheNextPage()
    {
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/long.tif", 60));
        auto *button = control<QPushButton>(*m_form, "startButton");
        // The run goes on without waiting for the window, so the bar may pass a page between two looks.
        const QRegularExpression pageShown(QStringLiteral(" - page (\\d+) of 60"));
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&] {
            const QRegularExpressionMatch page = pageShown.match(control<TextProgressBar>(*m_form, "progressBar")->text());
            if (page.hasMatch() && page.captured(1).toInt() >= 3) {
                watcher.stop();
                // The caption must still offer to stop, so the click stops the run instead of
                // starting another.
                QCOMPARE(button->text(), QStringLiteral("&Stop Converting"));
                button->click();
            }
        });
        watcher.start(0);
        convert();
        // Stopped mid-file, the run saves no document at all.
        QVERIFY(m_platform->shownMessages.last().text.startsWith("Stopped.\n\nNo document was saved."));
        QVERIFY(QDir(m_dir->filePath("out")).isEmpty());
    }

    // The window hands the run each change of a control as it is made: autosize chosen during a
    // run holds from the next page on, while the mode stays as the run started.
    void choicesMadeDuringARunHoldFromTheNextRead()
    {
        control<FileListWidget>(*m_form, "fileList")->appendItem(tiff("in/long.tif", 30));
        const QRegularExpression pageShown(QStringLiteral(" - page (\\d+) of 30"));
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&] {
            const QRegularExpressionMatch page = pageShown.match(control<TextProgressBar>(*m_form, "progressBar")->text());
            if (page.hasMatch() && page.captured(1).toInt() >= 3) {
                watcher.stop();
                // Both changes are made at the same moment, from page 3 on.
                control<QRadioButton>(*m_form, "autosizeOption")->click();
                control<QRadioButton>(*m_form, "separateOption")->click();
            }
        });
        watcher.start(0);
        convert();
        // Still one combined document: the mode change made during the run was not applied to it.
        QVERIFY(m_platform->shownMessages.last().text.startsWith("Done.\n\nSaved: " + native("out/convert_result.doc")));

        const QByteArray body = test::zipMember(m_dir->filePath("out/convert_result.doc"), "word/document.xml");
        QList<qint64> widths;
        const QRegularExpression extent(QStringLiteral("extent cx=\"(\\d+)\""));
        QRegularExpressionMatchIterator extents = extent.globalMatch(QString::fromUtf8(body));
        while (extents.hasNext())
            widths << extents.next().captured(1).toLongLong();
        QCOMPARE(widths.size(), 30);
        // 430 points wide when autosized.
        constexpr qint64 AutosizedWidth = 430 * 12700;
        // The first picture was read before the change and keeps its own width; the last was read
        // after it and is autosized.
        QVERIFY(widths.first() != AutosizedWidth);
        QCOMPARE(widths.last(), AutosizedWidth);
    }

private:
    // Absolute path in the platform's separators, the form the program shows in its messages.
    QString native(const QString &relative) const { return QDir::toNativeSeparators(m_dir->filePath(relative)); }

    // A TIFF of full-size pages, so that every picture takes a page of its own.
    QString tiff(const QString &relative, int pages)
    {
        QList<QSize> sizes;
        for (int i = 0; i < pages; ++i)
            sizes << QSize(600 - i, 800);
        if (!fixture::writeGrayTiff(m_dir->filePath(relative), sizes))
            qFatal("cannot write %s", qPrintable(relative));
        return native(relative);
    }

    // Starts a run and waits for its end; the caller checks the closing box.
    static constexpr int RunLimitMs = 300000;

    // Every check here runs after every run, so a failure points at the run that left the window
    // unsettled.
    void convert()
    {
        // Box count before the run, to prove below that the run showed at least one box.
        const qsizetype before = m_platform->shownMessages.size();
        QSignalSpy ended(m_form.get(), &MainWindow::conversionEnded);
        QList<std::pair<MessageButtons, QString>> captionsBehindBoxes;
        // Records, for every box, its buttons and the start button's caption behind it at that
        // moment.
        m_platform->onMessageBox = [&](const MessageBoxRequest &request) {
            captionsBehindBoxes.append({request.buttons, control<QPushButton>(*m_form, "startButton")->text()});
        };
        // Clears the callback on every way out, including a failed check that returns early,
        // because the callback refers to this function's locals.
        const auto stopRecording = qScopeGuard([this] { m_platform->onMessageBox = nullptr; });
        // A run must be under way at once, with the button offering to stop.
        m_form->startOrStopConverting();
        QVERIFY(m_form->isConverting());
        QCOMPARE(control<QPushButton>(*m_form, "startButton")->text(), QStringLiteral("&Stop Converting"));
        // Waits up to RunLimitMs (300000 ms, five minutes) for conversionEnded; a timeout fails
        // the test.
        QVERIFY(ended.wait(RunLimitMs));
        QVERIFY(!m_form->isConverting());
        QCOMPARE(control<QPushButton>(*m_form, "startButton")->text(), QStringLiteral("&Start Converting"));
        QVERIFY(m_platform->shownMessages.size() > before);
        // The closing box stands over a window that offers a new run (a cancelled run has none).
        const auto &[lastButtons, captionBehindLast] = captionsBehindBoxes.last();
        // The replace question comes up during the run, before a cancelled run ends, so its
        // caption is not checked.
        if (lastButtons != MessageButtons::ReplaceKeepBothCancel)
            QCOMPARE(captionBehindLast, QStringLiteral("&Start Converting"));
        // Back at rest: the bar is reset to zero with its idle text, the pointer is the default
        // one, and the temp folder is empty.
        QCOMPARE(control<TextProgressBar>(*m_form, "progressBar")->value(), 0);
        QCOMPARE(control<TextProgressBar>(*m_form, "progressBar")->text(), QStringLiteral("Progress Bar"));
        QCOMPARE(m_form->mousePointer(), Pointer::Default);
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    // Owned by the test and replaced in every init(), so no state carries over from one test to
    // the next.
    std::unique_ptr<MainWindow> m_form;
};

// QTEST_MAIN supplies main(), which builds the application object and runs every private slot as a
// test.
QTEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
