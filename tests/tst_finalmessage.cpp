/*
 * Checks the texts shown at the end of a run. finalMessage, runSucceeded and finalMessageFolder
 * are built from a RunSummary. The reason functions turn raw copy, working-folder, save, page and
 * read failures into short phrases for the user. Summaries come from small helpers that mark the
 * run accepted and count every file as listed, so each row states only what differs. Expected
 * texts are written with '/' and turned into native separators before comparison.
 */
#include "convert/finalmessage.h"
#include "convert/problemreasons.h"

#include "fixtures/fileaccessoverride.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

using namespace kestrune;

namespace {

// Holds the page count the file held, the count placed into documents and the problem text; 5 held
// and 3 placed reads "(3 of 5 pages)".
FileOutcome file(const QString &path, int held, int placed, const QString &problem = {})
{
    return FileOutcome{path, held, placed, problem};
}

// Marks the run accepted and sets filesListed to the number of outcomes, so the run looks complete
// unless a row changes it.
RunSummary summaryOf(std::vector<FileOutcome> files, QStringList saved, std::vector<DocumentFailure> failed = {})
{
    RunSummary summary;
    summary.files = std::move(files);
    summary.documentsSaved = std::move(saved);
    summary.documentsFailed = std::move(failed);
    summary.accepted = true;
    summary.filesListed = int(summary.files.size());
    return summary;
}

// One file that gave its page, then count files named n1, n2 and so on, each with no pages.
RunSummary manyWithoutPages(int count)
{
    std::vector<FileOutcome> files{file("/in/good.tif", 1, 1)};
    for (int i = 1; i <= count; ++i)
        files.push_back(file(QStringLiteral("/in/n%1.tif").arg(i), 0, 0, "not a TIFF file"));
    return summaryOf(files, {"/out/convert_result.doc"});
}

// Builds the expected list lines for n{from} to n{to}, each led by a line break.
QString names(int from, int to)
{
    QString text;
    for (int i = from; i <= to; ++i)
        text += QStringLiteral("\n/in/n%1.tif: not a TIFF file").arg(i);
    return text;
}

// Takes the text by value so replace() works on the copy.
QString native(QString text)
{
    return text.replace('/', QDir::separator());
}

} // namespace

class FinalMessageTest : public QObject
{
    Q_OBJECT

private slots:
    void saysWhatHappenedAndWhere_data()
    {
        // Each row gives a summary, the whole expected message and the folder to open, all written
        // with '/'.
        QTest::addColumn<RunSummary>("summary");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("folder");

        const QString saved = "Saved: /out/convert_result.doc";
        QTest::newRow("every page placed, one document")
            << summaryOf({file("/in/a.tif", 3, 3), file("/in/b.tif", 1, 1)}, {"/out/convert_result.doc"})
            << "Done.\n\n" + saved << "/out";
        // Two documents saved in one folder are summed up by count and folder instead of by name.
        QTest::newRow("documents in one folder")
            << summaryOf({file("/in/a.tif", 1, 1), file("/in/b.tif", 1, 1)}, {"/out/a.doc", "/out/b.doc"})
            << "Done.\n\nSaved: 2 documents in /out" << "/out";
        // Documents in /in and /in/x: the message counts the folders and names the first
        // document's folder, which is also the one to open.
        QTest::newRow("documents beside their files")
            << summaryOf({file("/in/a.tif", 1, 1), file("/in/x/b.tif", 1, 1), file("/in/c.tif", 1, 1)},
                         {"/in/a.doc", "/in/x/b.doc", "/in/c.doc"})
            << "Done.\n\nSaved: 3 documents in 2 folders, the first in /in" << "/in";
        // Nothing was saved, so there is no folder to open and the expected folder is empty.
        QTest::newRow("disk full: the document and what to do")
            << summaryOf({file("/in/a.tif", 2, 2)}, {},
                         {{"/out/convert_result.doc", "the disk is full: free some space or choose another folder"}})
            << "Finished with problems.\n\nNo document was saved.\n\nThese documents could not be saved:\n"
               "/out/convert_result.doc: the disk is full: free some space or choose another folder"
            << "";
        // b.tif held 4 pages yet placed none, so it is listed with the files that gave no pages,
        // not with those that gave fewer.
        QTest::newRow("files without pages, each with its reason")
            << summaryOf({file("/in/a.tif", 2, 2), file("/in/text.tif", 0, 0, "not a TIFF file"),
                          file("/in/b.tif", 4, 0, "could not be copied: the temporary folder is full")},
                         {"/out/convert_result.doc"})
            << "Finished with problems.\n\n" + saved
                   + "\n\nThese files gave no pages:\n/in/text.tif: not a TIFF file\n"
                     "/in/b.tif: could not be copied: the temporary folder is full"
            << "/out";
        QTest::newRow("a file with fewer pages")
            << summaryOf({file("/in/a.tif", 5, 3, "damaged at page 4")}, {"/out/convert_result.doc"})
            << "Finished with problems.\n\n" + saved
                   + "\n\nThese files gave fewer pages than they hold:\n/in/a.tif (3 of 5 pages): damaged at page 4"
            << "/out";
        // The document failure carries true in its third field. The message lists the empty file's
        // reason and leaves the document itself out.
        QTest::newRow("a document no page reached is explained by its file")
            << summaryOf({file("/in/a.tif", 1, 1), file("/in/empty.tif", 0, 0, "empty file")}, {"/out/a.doc"},
                         {{"/out/empty.doc", "no page to save", true}})
            << "Finished with problems.\n\nSaved: /out/a.doc\n\nThese files gave no pages:\n/in/empty.tif: empty file"
            << "/out";
        // A warning alone keeps the run at "Done." and appears under its own heading.
        FileOutcome warned = file("/in/a.tif", 2, 2);
        warned.warnings << "page 2: the Orientation tag holds 9, out of its range";
        QTest::newRow("a converter's warning is listed and fails nothing")
            << summaryOf({warned}, {"/out/convert_result.doc"})
            << "Done.\n\n" + saved
                   + "\n\nWarnings (the pages were converted):\n/in/a.tif, page 2: the Orientation tag holds 9, out of its range"
            << "/out";
        // Two files listed but one reached: the run has problems even though no section names
        // them.
        RunSummary notReached = summaryOf({file("/in/a.tif", 1, 1)}, {"/out/convert_result.doc"});
        notReached.filesListed = 2;
        QTest::newRow("a listed file the run never reached")
            << notReached << "Finished with problems.\n\n" + saved << "/out";
        RunSummary passedOver = summaryOf({file("/in/a.tif", 1, 1)}, {"/out/a.doc"});
        // A note comes after the saved line and does not spoil a success.
        passedOver.notes << "Worked in the temporary folder /tmp, passing over /small (programs cannot run there).";
        QTest::newRow("a note on how the run worked, after a success")
            << passedOver
            << "Done.\n\nSaved: /out/a.doc\n\nWorked in the temporary folder /tmp, passing over /small (programs cannot run there)."
            << "/out";
        RunSummary stopped = summaryOf({file("/in/a.tif", 1, 1)}, {"/out/a.doc"});
        // A stopped run says "Stopped." and leaves out the problem of the files it never reached.
        stopped.stopped = true;
        stopped.filesListed = 3;
        QTest::newRow("stopped") << stopped << "Stopped.\n\nSaved: /out/a.doc" << "/out";
        // Ten files without pages are all named.
        QTest::newRow("ten names fit") << manyWithoutPages(10)
                                       << "Finished with problems.\n\n" + saved + "\n\nThese files gave no pages:"
                                              + names(1, 10)
                                       << "/out";
        // The eleventh is not named; "and 1 more" stands for it.
        QTest::newRow("the eleventh is counted")
            << manyWithoutPages(11)
            << "Finished with problems.\n\n" + saved + "\n\nThese files gave no pages:" + names(1, 10) + "\nand 1 more"
            << "/out";
    }

    void saysWhatHappenedAndWhere()
    {
        QFETCH(RunSummary, summary);
        QFETCH(QString, expected);
        QFETCH(QString, folder);
        QCOMPARE(finalMessage(summary), native(expected));
        // A run succeeds exactly when its message begins with "Done.".
        QCOMPARE(runSucceeded(summary), expected.startsWith("Done."));
        QCOMPARE(finalMessageFolder(summary), native(folder));
    }

    // A file is judged by what it holds, a folder's failure by the system's own words for it.
    void reasonsSayWhatFailed_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("expected");
        // qt_error_string gives the system's text, so each row holds the exact wording the reason
        // functions see at run time.
        const QString diskFull = qt_error_string(ENOSPC);
        // The source path given does not exist. The reason is read from the error text and names
        // the temporary folder in native form.
        QTest::newRow("working copy on a full disk")
            << copyFailureReason("Cannot write: " + diskFull, "/no such file", QDir::tempPath())
            << "could not be copied: the temporary folder is full (" + QDir::toNativeSeparators(QDir::tempPath()) + ")";
        QTest::newRow("working copy refused")
            << copyFailureReason("Cannot open: " + qt_error_string(EACCES), "/no such file", QDir::tempPath())
            << "could not be copied: no permission to write in the temporary folder ("
                + QDir::toNativeSeparators(QDir::tempPath()) + ")";
        QTest::newRow("working folder on a full disk")
            << workingFolderReason("Cannot create a working folder " + diskFull)
            << "not converted: the temporary folder is full";
        QTest::newRow("working folder refused")
            << workingFolderReason("Cannot create a working folder " + qt_error_string(EACCES))
            << "not converted: no permission to write in the temporary folder";
        QTest::newRow("save on a full disk")
            << saveFailureReason(QDir::tempPath() + "/x.doc", "Cannot save x.doc: Write error: " + diskFull)
            << "No space left on device: free some space or choose another folder";
        QTest::newRow("save over the quota")
            << saveFailureReason(QDir::tempPath() + "/x.doc", "Cannot save: " + qt_error_string(EDQUOT))
            << "Disk quota exceeded: free some space or choose another folder";
        QTest::newRow("save into a folder that went away")
            << saveFailureReason("/no such folder/x.doc", "Cannot save: does not exist")
            << "the folder does not exist: choose another folder";
        QTest::newRow("save over a size limit")
            << saveFailureReason(QDir::tempPath() + "/x.doc", "Cannot save: " + qt_error_string(EFBIG))
            << "the document is larger than this disk or account allows: choose another folder";
        QTest::newRow("save onto a read-only disk")
            << saveFailureReason(QDir::tempPath() + "/x.doc", "Cannot save: " + qt_error_string(EROFS))
            << "the disk is read-only: choose another folder";
        QTest::newRow("working copy on a read-only disk")
            << copyFailureReason("Cannot open: " + qt_error_string(EROFS), "/no such file", QDir::tempPath())
            << "could not be copied: the temporary folder is on a read-only disk ("
                + QDir::toNativeSeparators(QDir::tempPath()) + ")";
        // Each failed page with the converter's own reason, pages of one reason together.
        const QString temp = QDir::toNativeSeparators(QDir::tempPath());
        QTest::newRow("one page, the converter's reason")
            << pageFailureReason({{3, "the page needs 3841 MiB of memory, more than this machine allows"}}, temp)
            << "page 3: the page needs 3841 MiB of memory, more than this machine allows";
        QTest::newRow("pages of one reason together, in page order")
            << pageFailureReason({{2, "cannot decode row 0"}, {4, "the page took longer than 60 seconds"},
                                  {5, "cannot decode row 0"}},
                                 temp)
            << "pages 2, 5: cannot decode row 0; page 4: the page took longer than 60 seconds";
        QTest::newRow("a page lost for lack of room names the folder")
            << pageFailureReason({{1, "cannot write /w/image1.jpg: " + diskFull}}, temp)
            << "page 1: the temporary folder is full (" + temp + ")";
        // 396 pages share "damaged", while pages 397 to 400 each have a reason of their own.
        QList<FailedPage> many;
        for (int page = 1; page <= 400; ++page)
            many.append({page, page <= 396 ? QStringLiteral("damaged") : QStringLiteral("reason %1").arg(page)});
        QTest::newRow("hundreds of pages stay one readable line")
            << pageFailureReason(many, temp)
            << "pages 1, 2, 3, 4, 5 and 391 more: damaged; page 397: reason 397; page 398: reason 398; "
               "2 more pages for other reasons";
        QTest::newRow("save refused")
            << saveFailureReason(QDir::tempPath() + "/x.doc", "Cannot save: " + qt_error_string(EACCES))
            << "no permission to write in this folder: choose another folder";
    }

    // The reasons are computed in the _data function; each row here only compares them.
    void reasonsSayWhatFailed()
    {
        QFETCH(QString, reason);
        QFETCH(QString, expected);
        QCOMPARE(reason, expected);
    }

    // A file the run may not read is to blame for it, not the temporary folder its copy was to go
    // into, nor is it "not found" when its folder may not be entered.
    void aFileThatCannotBeReadIsBlamed_data()
    {
        QTest::addColumn<QString>("locked"); // the part of the path whose permissions are taken away
        QTest::newRow("the file") << "in/scan.tif";
        // With the folder locked the file cannot be reached at all, yet the reason must still be
        // "cannot be read", not "file not found".
        QTest::newRow("its folder") << "in";
    }

    void aFileThatCannotBeReadIsBlamed()
    {
        QFETCH(QString, locked);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("in"));
        const QString path = dir.filePath("in/scan.tif");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The content does not matter here; the permissions decide the reason.
        file.write("II*\0", 4);
        file.close();
        // Only write is left, so neither read nor search is allowed; on a folder this blocks
        // reaching the file inside.
        QVERIFY(QFile::setPermissions(dir.filePath(locked), QFileDevice::WriteOwner));
        // Restores the permissions on any exit, including a failed check, so QTemporaryDir can
        // remove the tree.
        const auto unlock = qScopeGuard([&] {
            QFile::setPermissions(dir.filePath(locked), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        const QString denied = "cannot be read: " + qt_error_string(EACCES);
        // Held to the end of the function, so both checks below run under it.
        FileAccessOverrideDropped asOrdinaryUser;
        QCOMPARE(unreadableFileReason(path), denied);
        // A copy that failed while reading the source yields the same reason, blaming the file
        // rather than the temporary folder.
        QCOMPARE(copyFailureReason("Cannot copy: the file cannot be read: " + qt_error_string(EACCES), path,
                                   QDir::tempPath()),
                 denied);
    }

    void unreadableFilesAreNamedByWhatTheyHold_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << "empty file";
        QTest::newRow("text") << QByteArray("this is not a TIFF file") << "not a TIFF file";
        // Eight bytes that the row names as a TIFF header with nothing readable after it.
        QTest::newRow("a TIFF header and nothing readable") << QByteArray("II*\0\xff\xff\xff\x7f", 8)
                                                            << "damaged: no page can be read";
        // "(none)" marks the case where no file is written at all.
        QTest::newRow("missing") << QByteArray("(none)") << "file not found";
    }

    void unreadableFilesAreNamedByWhatTheyHold()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("scan.tif");
        if (content != "(none)") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        QCOMPARE(unreadableFileReason(path), expected);
    }
};

QTEST_GUILESS_MAIN(FinalMessageTest)
#include "tst_finalmessage.moc"
