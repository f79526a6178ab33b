/*
 * Drives ConversionRun from start to end with a FakeWindow that supplies the request, the list and
 * the choices and collects messages, progress texts, busy states and finished outcomes, and with a
 * ScriptedPlatform whose TEMP points into a fresh temporary folder. By default each document
 * session is a ForwardingSession that passes every call to one shared RecordingWordSession and
 * measures and hashes each picture while it still exists; summary() and savedNames() turn the
 * recorded calls into short strings. Input TIFFs are written into in/ with page sizes chosen so a
 * picture's size tells its page or file. Tests act during a run through the window's
 * duringProgress callback and m_pictureHook, and most end by checking that temp is empty again.
 */
#include "convert/conversionrun.h"
#include "convert/toolpayloads.h"
#include "core/apperror.h"
#include "core/errorreport.h"
#include "document/documentwriter.h"
#include "fixtures/converterchildren.h"
#include "fixtures/fakewindow.h"
#include "fixtures/fileaccessoverride.h"
#include "fixtures/forwardingsession.h"
#include "fixtures/jpegreader.h"
#include "fixtures/pagedtiff.h"
#include "fixtures/remotemount.h"
#include "fixtures/scriptedplatform.h"
#include "fixtures/smallmount.h"
#include "fixtures/tiffwriter.h"
#include "fixtures/toolrun.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>
#include <stop_token>

#include <signal.h>

using namespace kestrune;

// What the converter says of a garbage page as writeGrayTiff writes it: its data does not inflate.
const QString DamagedPageReason =
    QStringLiteral("cannot decode row 0: ZIPDecode: Decoding error at scanline 0, incorrect header check");

// Qt Test calls init() before each test slot, so every slot starts with fresh folders, platform,
// recorder, window and run.
class ConversionRunTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A new temporary folder per test holds temp for TEMP, in for the inputs and out for the
        // default destination.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir(m_dir->path()).mkpath("temp"));
        QVERIFY(QDir(m_dir->path()).mkpath("in"));
        QVERIFY(QDir(m_dir->path()).mkpath("out"));
        m_platform = std::make_unique<ScriptedPlatform>();
        // Tests later require temp to be empty after a run, which shows that the run removed
        // everything it put there.
        m_platform->environmentValues.insert("TEMP", m_dir->filePath("temp"));
        m_recorder = std::make_unique<RecordingWordSession>();
        m_window = std::make_unique<FakeWindow>();
        // The destination has a trailing slash, yet saved names come out as
        // out/convert_result.doc, so the run joins folder and name without a doubled separator.
        m_window->folder = m_dir->filePath("out") + "/";
        // Only the picture callback fills these, and they are cleared so each test sees only its
        // own pictures.
        m_pictureSizes.clear();
        m_pictureDigests.clear();
        m_pictureHook = nullptr;
        // Each session the run asks for is a new ForwardingSession over the same recorder, so the
        // calls of several sessions in separate mode land in one list, in the order made.
        m_run = std::make_unique<ConversionRun>(*m_platform, *m_window, [this] {
            auto session = std::make_unique<ForwardingSession>(*m_recorder);
            // Read while the picture is still there: the run removes each page once placed.
            session->onPicture = [this](const QString &file) {
                m_pictureSizes << fixture::readJpeg(file).size();
                m_pictureDigests << digest(file);
                // A test's hook runs right after a picture is read, while the run is still inside
                // that page.
                if (m_pictureHook)
                    m_pictureHook();
            };
            return session;
        });
    }

    void emptyListAndMissingFolderStopEarly()
    {
        // With no items the run stops at its first check and shows only the box about the empty
        // list.
        m_run->run(m_window->request());
        QCOMPARE(m_window->messages, QStringList{"No files added."});

        m_window->messages.clear();
        m_window->items << input("a.tif", 1);
        // A missing folder gives a box whose request and reason are joined by a double carriage
        // return, the reason naming the folder.
        m_window->folder = m_dir->filePath("nowhere");
        m_run->run(m_window->request());
        QCOMPARE(m_window->messages, QStringList{"Folder does not exist. Please select another folder.\r\r"
                                                   "The folder " + m_dir->filePath("nowhere") + " was not found."});
        m_window->messages.clear();
        // An empty folder box gives a different reason, naming the field instead of a folder.
        m_window->folder.clear();
        m_run->run(m_window->request());
        QCOMPARE(m_window->messages, QStringList{"Folder does not exist. Please select another folder.\r\r"
                                                   "No folder is given under \"Save results to this folder:\"."});
        // "~" is the home folder, and the box names the folder it stands for.
        m_window->messages.clear();
        const QByteArray home = qgetenv("HOME");
        // HOME is pointed at the temporary folder only for this run and restored right after it,
        // before any QCOMPARE could return early and leave it changed.
        qputenv("HOME", QFile::encodeName(m_dir->path()));
        // The tilde path should be expanded against HOME, so the box names the folder under the
        // temporary folder, in native separators.
        m_window->folder = QDir::toNativeSeparators("~/nowhere");
        m_run->run(m_window->request());
        qputenv("HOME", home);
        QCOMPARE(m_window->messages, QStringList{"Folder does not exist. Please select another folder.\r\r"
                                                   "The folder " + QDir::toNativeSeparators(m_dir->filePath("nowhere"))
                                                   + " was not found."});

        // None of these early stops reached a session, marked the window busy, left the run
        // converting or wrote into temp.
        QVERIFY(m_recorder->calls().isEmpty());
        QVERIFY(m_window->busyStates.isEmpty());
        QVERIFY(!m_run->isConverting());
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    // A folder the documents cannot go to is refused before the first page, naming the reason.
    void unwritableOutputFolderIsRefusedBeforeConverting()
    {
        m_window->items << input("a.tif", 1);
        const QString readOnly = m_dir->filePath("out");
        // The owner may read and enter out but not write into it.
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        {
            // The probe and the run both happen while this object is alive, and it goes out of
            // scope before the permissions are restored.
            FileAccessOverrideDropped asOrdinaryUser;
            // If a temporary file can still be made, permissions do not bind this process; write
            // permission is given back before skipping so the folder can be removed.
            if (QTemporaryFile(readOnly + "/probe-XXXXXX").open()) {
                QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
                QSKIP("This process writes into folders whatever their permissions");
            }
            m_run->run(m_window->request());
        }
        // Restored before the checks, because a failing QCOMPARE returns at once and would
        // otherwise leave out read-only.
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // One box only, refusing the folder; no session was started and nothing was staged in
        // temp.
        QCOMPARE(m_window->messages.size(), 1);
        QVERIFY2(m_window->messages.first().startsWith("The documents cannot be saved in " + readOnly + ": "),
                 qPrintable(m_window->messages.first()));
        // Room would not help here: the advice is the one that does.
        QVERIFY2(m_window->messages.first().endsWith("or make this one writable."), qPrintable(m_window->messages.first()));
        QVERIFY(m_recorder->calls().isEmpty());
        QVERIFY(m_window->busyStates.isEmpty());
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    void besideOriginalIgnoresTheFolderBox()
    {
        m_window->items << input("a.tif", 1);
        // The folder box names a missing folder, but with toFolder off and besideOriginal on the
        // run does not check it and saves into in/ beside a.tif.
        m_window->folder = m_dir->filePath("nowhere");
        m_window->toFolder = false;
        m_window->besideOriginal = true;
        m_run->run(m_window->request());
        QCOMPARE(m_window->messages, QStringList{"Done.\n\nSaved: " + m_dir->filePath("in/convert_result.doc")});
        QCOMPARE(savedNames(), QStringList{m_dir->filePath("in/convert_result.doc")});
    }

    // In the expected lists, pic N is the number summary() takes from a picture's file name, and
    // the other entries are session calls in order.
    void combinedDocumentSequence_data()
    {
        QTest::addColumn<QList<int>>("pagesPerFile");
        QTest::addColumn<bool>("autosize");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("three pages") << QList<int>{3} << false
            << QStringList{"start", "addDocument", "pic 1", "break", "pic 2", "break", "pic 3", "save", "quit"};
        // Each file's pictures are numbered from 1 again, and no break is put between two files.
        QTest::newRow("two single pages: no break between files") << QList<int>{1, 1} << false
            << QStringList{"start", "addDocument", "pic 1", "pic 1", "save", "quit"};
        // With autosize each picture's height and then its width are set right after it is placed
        // and before the next break.
        QTest::newRow("autosize, height before width") << QList<int>{2} << true
            << QStringList{"start", "addDocument", "pic 1", "height 630", "width 430", "break",
                           "pic 2", "height 630", "width 430", "save", "quit"};
    }

    void combinedDocumentSequence()
    {
        QFETCH(QList<int>, pagesPerFile);
        QFETCH(bool, autosize);
        QFETCH(QStringList, expected);
        // File i is named f<i>.tif and gets the page count from the row.
        for (int i = 0; i < pagesPerFile.size(); ++i)
            m_window->items << input(QStringLiteral("f%1.tif").arg(i), pagesPerFile.at(i));
        m_window->autosize = autosize;

        m_run->run(m_window->request());

        QCOMPARE(summary(), expected);
        QCOMPARE(savedNames(), QStringList{m_dir->filePath("out/convert_result.doc")});
        // Every value the recorder gives from pictureFileExisted must be true.
        for (bool existed : m_recorder->pictureFileExisted())
            QVERIFY(existed);
        // A combined run with one document names it in a Done box.
        QCOMPARE(m_window->messages, QStringList{"Done.\n\nSaved: " + m_dir->filePath("out/convert_result.doc")});
        QVERIFY(!m_run->isConverting());
    }

    // Each picture's alt text names its page and its file without folder or extension.
    void picturesCarryTheirAltText()
    {
        // scan.final.tif shows that only the last suffix is dropped from the description, and
        // other.tiff that .tiff goes as well as .tif.
        m_window->items << input("scan.final.tif", 3) << input("other.tiff", 1);
        m_run->run(m_window->request());
        QCOMPARE(m_recorder->pictureDescriptions(),
                 QStringList({"Page 1 of 3 from scan.final", "Page 2 of 3 from scan.final", "Page 3 of 3 from scan.final",
                              "Page 1 of 1 from other"}));
    }

    void twelvePagesKeepTheirOrder()
    {
        m_window->items << input("long.tif", 12);
        m_run->run(m_window->request());
        QStringList pictures;
        // Picture file names in call order; with twelve pages image10 to image12 must come after
        // image9, which a plain text sort of the names would not give.
        for (const RecordingWordSession::Call &call : m_recorder->calls()) {
            if (call.name == "addPicture")
                pictures << QFileInfo(call.values.at(0).toString()).fileName();
        }
        QStringList expected;
        for (int i = 1; i <= 12; ++i)
            expected << QStringLiteral("image%1.jpg").arg(i);
        QCOMPARE(pictures, expected);
    }

    void separateModeNamesAndSessions()
    {
        // in/other lets two inputs share the name scan.tif.
        QVERIFY(QDir(m_dir->path()).mkpath("in/other"));
        m_window->combine = false;
        // The last item is a path never written, so it can give no pages.
        m_window->items << input("scan.tif", 2) << input("other/scan.tif", 1) << input("archive.2020.tiff", 1)
                          << m_dir->filePath("in/missing.tif");
        m_run->run(m_window->request());

        // Four starts and four quits: one session for each listed item, the missing file included.
        QCOMPARE(m_recorder->callTexts().filter(QRegularExpression("^start")).size(), 4);
        QCOMPARE(m_recorder->callTexts().filter(QRegularExpression("^quit")).size(), 4);
        // The missing file gives no document, and the final box says so.
        QCOMPARE(savedNames(), (QStringList{m_dir->filePath("out/scan.doc"), m_dir->filePath("out/scan (2).doc"),
                                            m_dir->filePath("out/archive.2020.doc")}));
        // The closing box counts the saved documents, names the folder and lists the missing file
        // with its reason.
        QCOMPARE(m_window->messages,
                 QStringList{"Finished with problems.\n\nSaved: 3 documents in " + m_dir->filePath("out")
                             + "\n\nThese files gave no pages:\n" + m_window->items.last() + ": file not found"});
    }

    void namesDifferingOnlyInLetterCaseAreKeptApart()
    {
        QVERIFY(QDir(m_dir->path()).mkpath("in/other"));
        m_window->combine = false;
        // Scan.tif and scan.tif are both converted; the second result is numbered, so names
        // differing only in letter case are treated as clashing.
        m_window->items << input("Scan.tif", 1) << input("other/scan.tif", 1);
        m_run->run(m_window->request());
        QCOMPARE(savedNames(), (QStringList{m_dir->filePath("out/Scan.doc"), m_dir->filePath("out/scan (2).doc")}));
    }

    void itemsRemovedDuringTheRunAreNotConverted()
    {
        m_window->combine = false;
        m_window->items << input("a.tif", 1) << input("b.tif", 1) << input("c.tif", 1);
        // When b starts and the list still has three items, c is removed and the window signals
        // the change; the size check keeps the removal from happening twice.
        m_window->duringProgress = [&] {
            if (m_window->progressTexts.last().startsWith("Processing: b.tif") && m_window->items.size() == 3) {
                m_window->items.removeLast();
                m_window->choicesChanged();
            }
        };
        m_run->run(m_window->request());
        // The run started with three items but converts only the two still listed, and the closing
        // box counts two.
        QCOMPARE(savedNames(), (QStringList{m_dir->filePath("out/a.doc"), m_dir->filePath("out/b.doc")}));
        QCOMPARE(m_window->messages, QStringList{"Done.\n\nSaved: 2 documents in " + m_dir->filePath("out")});
    }

    // A choice changed during a run holds from the run's next read of it: autosize from the next
    // page, the folder from the next document; the mode stays as the run started.
    void choicesChangedDuringTheRunHoldFromTheirNextRead()
    {
        // The folder the run switches to must exist before the change.
        QVERIFY(QDir(m_dir->path()).mkpath("later"));
        m_window->combine = false;
        m_window->items << input("a.tif", 2) << input("b.tif", 1);
        m_window->duringProgress = [&] {
            // At a's second page autosize, combine and the folder change together, and the
            // autosize check keeps the change from repeating.
            if (m_window->progressTexts.last().startsWith("Processing: a.tif - page 2 of 2") && !m_window->autosize) {
                m_window->autosize = true;
                m_window->combine = true;
                m_window->folder = m_dir->filePath("later") + "/";
                m_window->choicesChanged();
            }
        };
        m_run->run(m_window->request());
        // Sizes appear from a's page 2, the page being worked on when the change came, but not for
        // page 1; two sessions still start, so the switch to combine is not taken.
        QCOMPARE(summary(), (QStringList{"start", "addDocument", "pic 1", "break", "pic 2", "height 630", "width 430",
                                         "save", "quit", "start", "addDocument", "pic 1", "height 630", "width 430",
                                         "save", "quit"}));
        // a's document was already placed in out, and b's document, begun after the change, goes
        // into later.
        QCOMPARE(savedNames(), (QStringList{m_dir->filePath("out/a.doc"), m_dir->filePath("later/b.doc")}));
    }

    void aConverterKilledMidPageCostsThatPageAndTheRunGoesOn()
    {
        // One converter, so pages are converted in order by a single process, and the kill hits
        // the one holding a's second page.
        m_window->converters = 1;
        const QString first = m_dir->filePath("in/a.tif");
        // The 6000 x 6000 middle page keeps the converter busy while the first page's picture is
        // read.
        QVERIFY(fixture::writeGrayTiff(first, {QSize(40, 30), QSize(6000, 6000), QSize(41, 30)}));
        m_window->items << QDir::toNativeSeparators(first) << input("b.tif", 1);
        QList<pid_t> killed;
        m_pictureHook = [&] {
            // The converter took a's big second page the moment its first page came back.
            if (killed.isEmpty()) {
                // converterChildren lists the converter processes; the empty check means they are
                // killed only once.
                killed = converterChildren();
                for (pid_t pid : std::as_const(killed))
                    ::kill(pid, SIGKILL);
            }
        };
        m_run->run(m_window->request());

        QCOMPARE(killed.size(), 1);
        // a's page 2 is lost while a's pages 1 and 3 and b's page still come through, told apart
        // by width: 40, 41, then b's 40.
        QCOMPARE(m_pictureSizes, (QList<QSize>{QSize(40, 30), QSize(41, 30), QSize(40, 30)}));
        QCOMPARE(m_window->messages.size(), 1);
        const QString box = m_window->messages.first();
        QVERIFY2(box.startsWith("Finished with problems."), qPrintable(box));
        // The box lists a among files with fewer pages, 2 of its 3.
        QVERIFY2(box.contains("These files gave fewer pages than they hold:\n" + m_window->items.first() + " (2 of 3 pages"),
                 qPrintable(box));
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    void outputNeverReplacesAnInput()
    {
        // A listed ".doc" file converted beside itself must not be overwritten by its own result.
        const QString listedDoc = input("notes.doc", 1);
        // The listed file's bytes are read before the run, to prove afterward that they did not
        // change.
        QFile file(listedDoc);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        m_window->combine = false;
        m_window->toFolder = false;
        m_window->besideOriginal = true;
        m_window->items << listedDoc;
        m_run->run(m_window->request());
        // notes.doc already exists as the input, so the result beside it takes notes (2).doc.
        QCOMPARE(savedNames(), QStringList{m_dir->filePath("in/notes (2).doc")});
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // The bar counts pages: a long first file moves it as much as its pages weigh, a file not yet
    // counted weighs one page, and 100 comes only with the save.
    // A document that existed before the run is only saved over when the user says so; the
    // question comes once, before anything is converted.
    void existingDocumentsAreAskedAbout_data()
    {
        // combine picks one combined document or one per file; answer is what the window replies
        // to the one question; saved lists the documents expected, relative to the temporary
        // folder.
        QTest::addColumn<bool>("combine");
        QTest::addColumn<ExistingDocuments>("answer");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("replace") << true << ExistingDocuments::Replace << QStringList{"out/convert_result.doc"};
        // convert_result (2).doc also exists before the run, so Keep Both moves past it to (3).
        QTest::newRow("keep both") << true << ExistingDocuments::KeepBoth << QStringList{"out/convert_result (3).doc"};
        // Cancel saves nothing.
        QTest::newRow("cancel") << true << ExistingDocuments::Cancel << QStringList{};
        // In separate mode only a.doc clashes, so a's result is numbered and b.doc is saved under
        // its plain name.
        QTest::newRow("separate, keep both") << false << ExistingDocuments::KeepBoth
                                             << QStringList{"out/a (2).doc", "out/b.doc"};
    }

    void existingDocumentsAreAskedAbout()
    {
        QFETCH(bool, combine);
        QFETCH(ExistingDocuments, answer);
        QFETCH(QStringList, saved);
        // Each of these names exists as an empty file; the QFile closes when it goes out of scope
        // on every pass.
        for (const char *name : {"out/convert_result.doc", "out/convert_result (2).doc", "out/a.doc"}) {
            QFile earlier(m_dir->filePath(name));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
        }
        m_window->combine = combine;
        m_window->existingAnswer = answer;
        m_window->items << input("a.tif", 1) << input("b.tif", 1);
        m_run->run(m_window->request());

        // Exactly one question is asked, listing only the name that clashed: convert_result.doc
        // when combining, a.doc when separate, since b.doc did not exist.
        const QString asked = m_dir->filePath(combine ? "out/convert_result.doc" : "out/a.doc");
        QCOMPARE(m_window->existingAsked, QList<QStringList>{{asked}});
        QStringList expected;
        for (const QString &name : saved)
            expected << m_dir->filePath(name);
        QCOMPARE(savedNames(), expected);
        // Cancel ends the run before anything is converted: no box, no busy state, nothing in
        // temp.
        if (answer == ExistingDocuments::Cancel) {
            QVERIFY(m_window->messages.isEmpty());
            QVERIFY(m_window->busyStates.isEmpty());
            QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
        }
    }

    void nothingExistingAsksNothing()
    {
        m_window->items << input("a.tif", 1);
        m_run->run(m_window->request());
        // With no earlier document the question is never asked.
        QVERIFY(m_window->existingAsked.isEmpty());
        QCOMPARE(savedNames(), QStringList{m_dir->filePath("out/convert_result.doc")});
    }

    // A name is claimed when the document is saved: one that another program took while the run
    // worked is replaced only when the user said Replace; Keep Both, and a run that asked nothing,
    // take the next free name at that moment; a run told to skip leaves the other document.
    void aNameTakenDuringTheRunIsReplacedOnlyWhenAsked_data()
    {
        // existedBefore decides whether convert_result.doc is there before the run; takenName is
        // the name another program writes while the run saves; savedName is where the document
        // should end up, empty for no save.
        QTest::addColumn<bool>("existedBefore");
        QTest::addColumn<ExistingDocuments>("answer");
        QTest::addColumn<QString>("takenName");
        QTest::addColumn<QString>("savedName");
        // Keep Both after convert_result.doc existed: (2) is taken while saving, so the save moves
        // on to (3).
        QTest::newRow("keep both") << true << ExistingDocuments::KeepBoth << "convert_result (2).doc"
                                   << "convert_result (3).doc";
        // Nothing existed and nothing was asked: the plain name is taken mid-run, and the save
        // falls back to (2).
        QTest::newRow("nothing asked") << false << ExistingDocuments::KeepBoth << "convert_result.doc"
                                       << "convert_result (2).doc";
        // Skip given in advance: the taken name is left alone and nothing is saved.
        QTest::newRow("told in advance to skip") << false << ExistingDocuments::Skip << "convert_result.doc" << "";
        // Replace: the earlier document and the name taken mid-run are the same, and it is written
        // over.
        QTest::newRow("replace") << true << ExistingDocuments::Replace << "convert_result.doc"
                                 << "convert_result.doc";
    }

    void aNameTakenDuringTheRunIsReplacedOnlyWhenAsked()
    {
        QFETCH(bool, existedBefore);
        QFETCH(ExistingDocuments, answer);
        QFETCH(QString, takenName);
        QFETCH(QString, savedName);
        const QByteArray earlierContent("a document that was there before the run");
        const QByteArray otherContent("another program's document");
        const QString earlier = m_dir->filePath("out/convert_result.doc");
        const QString taken = m_dir->filePath("out/" + takenName);
        // Only rows with existedBefore get an earlier document, with known bytes to check later.
        if (existedBefore) {
            QFile file(earlier);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlierContent);
        }
        m_window->existingAnswer = answer;
        // Writes the taken file at each progress update once the bar shows Saving, so it appears
        // after the question and just before the run claims a name.
        m_window->duringProgress = [&] {
            if (!m_window->progressTexts.last().startsWith("Saving"))
                return;
            QFile other(taken);
            if (other.open(QIODevice::WriteOnly))
                other.write(otherContent);
        };
        m_window->items << input("a.tif", 2);
        // A real DocumentWriter, so a real document file is written; its bytes begin with PK, the
        // ZIP signature, which tells it apart from the test's own bytes.
        ConversionRun run(*m_platform, *m_window, [] { return std::make_unique<DocumentWriter>(); });
        ConversionRequest request = m_window->request();
        // A run without anyone to ask is told in advance (the command line's --existing).
        if (!existedBefore && answer != ExistingDocuments::KeepBoth)
            request.existingDocuments = answer;
        const RunSummary &summary = run.run(request);

        // The window is asked only when a document existed before the run.
        QCOMPARE(m_window->existingAsked.size(), existedBefore ? 1 : 0);
        const QStringList expected = savedName.isEmpty() ? QStringList() : QStringList{m_dir->filePath("out/" + savedName)};
        QCOMPARE(summary.documentsSaved, expected);
        QVERIFY(summary.documentsFailed.empty());
        QCOMPARE(summary.files.size(), std::size_t(1));
        // A skipped file's outcome names the taken file as its document.
        QCOMPARE(summary.files.front().skipped, savedName.isEmpty());
        QCOMPARE(summary.files.front().document, savedName.isEmpty() ? taken : expected.first());
        QFile other(taken);
        QVERIFY(other.open(QIODevice::ReadOnly));
        // Only Replace writes over the other program's bytes.
        QCOMPARE(other.readAll().startsWith("PK"), answer == ExistingDocuments::Replace);
        // When the earlier document is not the name taken, it must keep its content.
        if (existedBefore && taken != earlier) {
            QFile file(earlier);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), earlierContent);
        }
        // Nothing half-written is left beside them.
        QCOMPARE(QDir(m_dir->filePath("out")).entryList(QDir::Files | QDir::Hidden).filter(".kestrune-"), QStringList());
    }

    void progressByPagesPointerAndCleanUp_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QList<double>>("progress");
        QTest::addColumn<QStringList>("texts");
        // Each value is the share of pages done when its text is shown: a page's own text still
        // shows the count before it, so page 1 of file 1 shows 0 and file 2 starts at 25; the save
        // shows 100, and the reset text Progress Bar shows 0.
        QTest::newRow("four one-page files")
            << QList<int>{1, 1, 1, 1} << QList<double>{0, 0, 25, 25, 50, 50, 75, 75, 100, 0}
            << QStringList{"Processing: p0.tif - file 1 of 4", "Processing: p0.tif - page 1 of 1 - file 1 of 4",
                           "Processing: p1.tif - file 2 of 4", "Processing: p1.tif - page 1 of 1 - file 2 of 4",
                           "Processing: p2.tif - file 3 of 4", "Processing: p2.tif - page 1 of 1 - file 3 of 4",
                           "Processing: p3.tif - file 4 of 4", "Processing: p3.tif - page 1 of 1 - file 4 of 4",
                           "Saving convert_result.doc...", "Progress Bar"};
        // A single file's texts carry no file count; each page adds 25, so page 4's text shows 75,
        // and Saving shows 100.
        QTest::newRow("one file of four pages")
            << QList<int>{4} << QList<double>{0, 0, 25, 50, 75, 100, 0}
            << QStringList{"Processing: p0.tif", "Processing: p0.tif - page 1 of 4", "Processing: p0.tif - page 2 of 4",
                           "Processing: p0.tif - page 3 of 4", "Processing: p0.tif - page 4 of 4",
                           "Saving convert_result.doc...", "Progress Bar"};
    }

    void progressByPagesPointerAndCleanUp()
    {
        QFETCH(QList<int>, pages);
        QFETCH(QList<double>, progress);
        QFETCH(QStringList, texts);
        for (int i = 0; i < pages.size(); ++i)
            m_window->items << input(QStringLiteral("p%1.tif").arg(i), pages.at(i));
        // One converter, so no file is counted ahead of the run and the values are the same on
        // every machine.
        m_window->converters = 1;
        m_run->run(m_window->request());

        QCOMPARE(m_window->progressTexts, texts);
        QCOMPARE(m_window->progress, progress);
        // Busy is set when converting begins and cleared at the end.
        QCOMPARE(m_window->busyStates.first(), true);
        QCOMPARE(m_window->busyStates.last(), false);
        // The run's private working folder is gone, with every tool and page in it.
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    void secondClickDuringARunDoesNothing()
    {
        m_window->items << input("a.tif", 2) << input("b.tif", 1);
        int nestedClicks = 0;
        // Each progress update starts another run while the first is converting; each nested call
        // must return without effect.
        m_window->duringProgress = [&] {
            if (m_run->isConverting()) {
                ++nestedClicks;
                m_run->run(m_window->request());
            }
        };
        m_run->run(m_window->request());
        // Every update of the bar, the final reset included, happens while the run is still converting.
        QCOMPARE(nestedClicks, int(m_window->progress.size()));
        QCOMPARE(m_window->messages, QStringList{"Done.\n\nSaved: " + m_dir->filePath("out/convert_result.doc")});
        // Only the outer run saves.
        QCOMPARE(summary().count("save"), 1);
        QVERIFY(!m_run->isConverting());
    }

    void failingDocumentWriterIsReportedAndTheRunEnds()
    {
        // Every session operation is made to fail.
        m_recorder->failOperation("start", AppError(429, "The document writer could not be started"));
        m_recorder->failOperation("addDocument", AppError(91, "No document"));
        m_recorder->failOperation("addPicture", AppError(91, "No document"));
        m_recorder->failOperation("insertPageBreak", AppError(91, "No document"));
        m_recorder->failOperation("saveAs", AppError(91, "No document"));
        m_recorder->failOperation("quit", AppError(91, "No document"));
        m_window->items << input("a.tif", 2);
        m_run->run(m_window->request());

        // Start, add document, two pictures, the break between them and quit: each reported (their
        // statements are pinned by the error report's test). With no picture placed there is no
        // document to save.
        QCOMPARE(m_platform->shownMessages.size(), 6);
        // Every report names the StartConverting location.
        for (const MessageBoxRequest &shown : m_platform->shownMessages)
            QVERIFY(shown.text.contains(Location::StartConverting));
        // The file counts as giving no pages, with the reason that pages could not be placed, and
        // no document is named as saved.
        QCOMPARE(m_window->messages, QStringList{"Finished with problems.\n\nNo document was saved.\n\nThese files gave no pages:\n"
                                                   + m_window->items.first() + ": pages could not be placed"});
        QVERIFY(!m_run->isConverting());
        QCOMPARE(m_window->busyStates.last(), false);
    }

    void filesWithoutPagesGiveNoDocument_data()
    {
        QTest::addColumn<bool>("combine");
        QTest::addColumn<bool>("withGoodFile");
        QTest::addColumn<QStringList>("saved");
        // Each row keeps an earlier convert_result.doc in out; withGoodFile puts a two-page
        // good.tif ahead of the text file and the empty one.
        QTest::newRow("separate: only the good file's document") << false << true << QStringList{"out/good.doc"};
        QTest::newRow("combine: pages from the good file") << true << true << QStringList{"out/convert_result.doc"};
        // Without any page nothing is saved, and the earlier convert_result.doc survives.
        QTest::newRow("combine: no page at all, no document") << true << false << QStringList{};
    }

    void filesWithoutPagesGiveNoDocument()
    {
        QFETCH(bool, combine);
        QFETCH(bool, withGoodFile);
        QFETCH(QStringList, saved);
        // An earlier document of the same name must survive a run that has nothing to put in it.
        QFile earlier(m_dir->filePath("out/convert_result.doc"));
        // The earlier document's bytes are checked after the run to show it was not written over.
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier result");
        earlier.close();
        m_window->combine = combine;
        if (withGoodFile)
            m_window->items << input("good.tif", 2);
        // A text file and an empty file, which the box should list as not a TIFF file and as an
        // empty file.
        m_window->items << file("text.tif", "This is a text file, not a picture.\n") << file("empty.tif", "");

        const RunSummary &ended = m_run->run(m_window->request());

        QStringList expectedSaved;
        for (const QString &name : saved)
            expectedSaved << m_dir->filePath(name);
        QCOMPARE(savedNames(), expectedSaved);
        QCOMPARE(ended.documentsSaved, expectedSaved);
        // With no save the box says so instead of naming a document.
        const QString where = saved.isEmpty() ? QString("No document was saved.") : "Saved: " + expectedSaved.first();
        // The text file is item 1 when good.tif is ahead of it, otherwise item 0.
        QCOMPARE(m_window->messages, QStringList{"Finished with problems.\n\n" + where + "\n\nThese files gave no pages:\n"
                                                   + m_window->items.at(withGoodFile ? 1 : 0) + ": not a TIFF file\n"
                                                   + m_window->items.last() + ": empty file"});
        // Every listed file has an outcome, and only good.tif placed pages, both of them.
        QCOMPARE(ended.files.size(), std::size_t(m_window->items.size()));
        for (const FileOutcome &outcome : ended.files)
            QCOMPARE(outcome.pagesPlaced, outcome.path.endsWith("good.tif") ? 2 : 0);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier result"));
    }

    // A file whose chain of pages breaks gave fewer pages than it says: the run does not end "Done.".
    void aFileCutShortFinishesWithProblems()
    {
        // pagedtiff::write gives the file's bytes and each page's directory offset.
        const pagedtiff::File whole = pagedtiff::write(3, pagedtiff::Order::DataFirst);
        // Cut 20 bytes past page 3's directory offset: pages 1 and 2 are whole and page 3 is not,
        // so two are placed and the reason says the file ends before page 3.
        m_window->items << file("cut.tif", whole.bytes.left(whole.pages.at(2).directory + 20));

        m_run->run(m_window->request());

        QCOMPARE(m_window->messages,
                 QStringList{"Finished with problems.\n\nSaved: " + m_dir->filePath("out/convert_result.doc")
                             + "\n\nThese files gave fewer pages than they hold:\n" + m_window->items.first()
                             + " (2 of 3 pages): the file ends before page 3"});
    }

    // Each failing statement is reported on its own and the run goes on; which statement each
    // report names is pinned by the error report's test.
    void everyFailingStatementIsReportedAndTheRunGoesOn_data()
    {
        // reports is how many boxes the one failing operation gives for a two-page file; widthsSet
        // is how often width 430 still appears.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("reports");
        QTest::addColumn<int>("widthsSet");
        // Even when start or addDocument fails, both pictures are still placed and sized.
        QTest::newRow("start") << "start" << 1 << 2;
        QTest::newRow("addDocument") << "addDocument" << 1 << 2;
        // addPicture fails for both pages, so two reports.
        QTest::newRow("addPicture") << "addPicture" << 2 << 2;
        // The height fails for both pictures, yet both widths are still set after it.
        QTest::newRow("height, and the width is still set") << "setPictureHeight" << 2 << 2;
        QTest::newRow("width") << "setPictureWidth" << 2 << 2;
        QTest::newRow("break") << "insertPageBreak" << 1 << 2;
        // save and quit happen once per document, so one report each.
        QTest::newRow("save") << "saveAs" << 1 << 2;
        QTest::newRow("quit") << "quit" << 1 << 2;
    }

    void everyFailingStatementIsReportedAndTheRunGoesOn()
    {
        QFETCH(QString, operation);
        QFETCH(int, reports);
        QFETCH(int, widthsSet);
        m_recorder->failOperation(operation, AppError(91, "Failed on purpose"));
        // Separate mode with autosize: one document for the two-page file, with one break and a
        // height and width for each picture.
        m_window->combine = false;
        m_window->autosize = true;
        m_window->items << input("two.tif", 2);

        m_run->run(m_window->request());

        QCOMPARE(int(m_platform->shownMessages.size()), reports);
        for (const MessageBoxRequest &shown : m_platform->shownMessages)
            QVERIFY(shown.text.startsWith("Failed on purpose\r\n" + Location::StartConverting));
        QCOMPARE(int(summary().count("width 430")), widthsSet);
    }

    void pagesAndFilesKeepTheirOrderWhileConvertedTogether_data()
    {
        QTest::addColumn<bool>("combine");
        QTest::addColumn<int>("converters");
        // A converter count of 0 stands for one per core, as the row names say.
        QTest::newRow("combine, one converter per core") << true << 0;
        QTest::newRow("combine, three converters") << true << 3;
        QTest::newRow("separate, one converter per core") << false << 0;
    }

    void pagesAndFilesKeepTheirOrderWhileConvertedTogether()
    {
        QFETCH(bool, combine);
        QFETCH(int, converters);
        m_window->combine = combine;
        m_window->converters = converters;
        // Short files, a long one and pages that cannot be converted, in one list; page p of file
        // f is (40 + p) x (30 + f) pixels, so every picture tells where it came from.
        struct Planned { QString name; int pages; QList<int> damaged; };
        QList<Planned> plan;
        // Twelve short files of one to three pages (1 + f % 3); short4's second page is damaged.
        for (int f = 0; f < 12; ++f)
            plan << Planned{QStringLiteral("short%1.tif").arg(f), 1 + f % 3, f == 4 ? QList<int>{1} : QList<int>{}};
        // long.tif goes in at position 5, with its first, 14th and last pages damaged.
        plan.insert(5, Planned{"long.tif", 30, {0, 13, 29}});
        // broken.tif goes in at position 9 with both pages damaged, so it gives no pages.
        plan.insert(9, Planned{"broken.tif", 2, {0, 1}});
        QList<QSize> expected;
        QStringList fewer;
        QStringList none;
        qsizetype breaks = 0;
        // f is taken after both inserts, so each picture's height 30 + f is its final place in the
        // list.
        for (int f = 0; f < plan.size(); ++f) {
            QList<QSize> sizes;
            for (int p = 0; p < plan.at(f).pages; ++p)
                sizes << QSize(40 + p, 30 + f);
            const QString path = m_dir->filePath("in/" + plan.at(f).name);
            QVERIFY(fixture::writeGrayTiff(path, sizes, plan.at(f).damaged));
            m_window->items << QDir::toNativeSeparators(path);
            for (int p = 0; p < sizes.size(); ++p) {
                if (!plan.at(f).damaged.contains(p))
                    expected << sizes.at(p);
            }
            // A file's pictures are parted by placed - 1 breaks; a file with no placed page adds
            // none.
            const int placed = plan.at(f).pages - int(plan.at(f).damaged.size());
            breaks += std::max(0, placed - 1);
            // Every failed page is named with the converter's own reason.
            QStringList damagedPages;
            for (int p : plan.at(f).damaged)
                damagedPages << QString::number(p + 1);
            // Damaged pages are numbered from 1: one page reads ": page 2: " and several read ":
            // pages 1, 14, 30: ", each followed by the converter's reason.
            const QString reason = plan.at(f).damaged.isEmpty()
                ? QString()
                : (damagedPages.size() == 1 ? QStringLiteral(": page ") : QStringLiteral(": pages "))
                    + damagedPages.join(", ") + ": " + DamagedPageReason;
            // A file with no placed page goes in the no-pages list; one with some damaged pages
            // goes in the fewer-pages list as placed of pages.
            if (placed == 0)
                none << m_window->items.last() + reason;
            else if (!plan.at(f).damaged.isEmpty())
                fewer << QStringLiteral("%1 (%2 of %3 pages)").arg(m_window->items.last()).arg(placed).arg(plan.at(f).pages)
                             + reason;
        }

        m_run->run(m_window->request());

        // Pictures come in list and page order whatever the number of converters.
        QCOMPARE(m_pictureSizes, expected);
        // In separate mode every file but broken.tif gives a document: 13 of the 14.
        const QString where = combine ? "Saved: " + m_dir->filePath("out/convert_result.doc")
                                      : QStringLiteral("Saved: %1 documents in %2").arg(plan.size() - none.size()).arg(m_dir->filePath("out"));
        QCOMPARE(m_window->messages, QStringList{"Finished with problems.\n\n" + where + "\n\nThese files gave no pages:\n"
                                                   + none.join('\n') + "\n\nThese files gave fewer pages than they hold:\n"
                                                   + fewer.join('\n')});
        // finished holds one outcome per listed file, in list order, each with the number of pages
        // its file holds.
        QCOMPARE(qsizetype(m_window->finished.size()), plan.size());
        for (int f = 0; f < plan.size(); ++f) {
            QCOMPARE(m_window->finished.at(f).path, m_window->items.at(f));
            QCOMPARE(m_window->finished.at(f).pagesInFile, plan.at(f).pages);
        }
        // Progress per file in list order, and breaks only between the pictures of one file.
        const QStringList starts = fileStarts();
        QCOMPARE(starts.size(), plan.size());
        for (int f = 0; f < plan.size(); ++f)
            QCOMPARE(starts.at(f), QStringLiteral("Processing: %1 - file %2 of %3").arg(plan.at(f).name).arg(f + 1).arg(plan.size()));
        // Breaks only ever come between pictures of one file, never between files.
        QCOMPARE(summary().count("break"), breaks);
        if (!combine)
            QCOMPARE(savedNames().size(), plan.size() - none.size());
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    void closeDuringAConcurrentRunStopsCleanly_data()
    {
        QTest::addColumn<bool>("combine");
        QTest::newRow("combine") << true;
        QTest::newRow("separate") << false;
    }

    void closeDuringAConcurrentRunStopsCleanly()
    {
        QFETCH(bool, combine);
        m_window->combine = combine;
        // Eight four-page files, so the stop comes with most of the list still ahead.
        for (int f = 0; f < 8; ++f)
            m_window->items << input(QStringLiteral("f%1.tif").arg(f), 4);
        std::stop_source stop;
        // The stop is requested once file 3 starts; later calls only ask again, which
        // std::stop_source allows.
        m_window->duringProgress = [&] {
            if (m_window->progressTexts.last().startsWith("Processing: f2.tif"))
                stop.request_stop();
        };
        // The stop token is passed alongside the request.
        m_run->run(m_window->request(), stop.get_token());

        QVERIFY(!m_run->isConverting());
        // A stopped run shows no closing box, but the bar is reset and busy is cleared.
        QVERIFY(m_window->messages.isEmpty());
        QCOMPARE(m_window->progressTexts.last(), QStringLiteral("Progress Bar"));
        QCOMPARE(m_window->busyStates.last(), false);
        // Separate mode saved the two files finished before the stop; nothing half-made is saved.
        QCOMPARE(int(savedNames().size()), combine ? 0 : 2);
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    void failuresMetAheadAreReportedWhenTheRunGetsThere()
    {
        m_window->combine = false;
        m_window->items << input("a.tif", 1) << input("b.tif", 1) << input("c.tif", 1);
        // b.tif is left write-only for its owner, so the run cannot read it.
        QVERIFY(QFile::setPermissions(m_window->items.at(1), QFileDevice::WriteOwner));
        QList<qsizetype> reportsAtProgress;
        // At each text that is neither a page nor Saving, note how many boxes have been shown.
        m_window->duringProgress = [&] {
            if (!m_window->progressTexts.last().contains(" - page ") && !m_window->progressTexts.last().startsWith("Saving"))
                reportsAtProgress << m_platform->shownMessages.size();
        };
        {
            FileAccessOverrideDropped asOrdinaryUser;
            m_run->run(m_window->request());
        }

        // b was prepared while a was converted; its failure shows once the run is at b.
        QCOMPARE(reportsAtProgress, (QList<qsizetype>{0, 0, 1, 1}));
        // The report names the ConvertPages location.
        QVERIFY(m_platform->shownMessages.first().text.contains(Location::ConvertPages));
    }

    void picturesAreTheConvertersOwnPageImages()
    {
        // However the pages are scheduled and read, each picture is exactly what the converter
        // writes for that page split out on its own, as a run one page at a time placed it.
        const QString splitter = QStandardPaths::findExecutable("tiffsplit");
        if (splitter.isEmpty())
            QSKIP("tiffsplit is not installed (Debian package libtiff-tools)");
        m_window->items << input("three.tif", 3) << input("one.tif", 1) << input("two.tif", 2);
        const QString tools = m_dir->filePath("reference");
        QVERIFY(QDir().mkpath(tools));
        // The converter is written into reference/, so the same program makes the expected
        // pictures there.
        writeToolFiles(tools);
        QList<QByteArray> expected;
        for (const QString &item : std::as_const(m_window->items)) {
            QVERIFY(QDir().mkpath(tools + "/pages"));
            // tiffsplit writes each page as page*.tif, and name order gives page order.
            QCOMPARE(toolrun::runProgram(splitter, {item, "page"}, tools + "/pages").exitCode, 0);
            const QStringList pages = QDir(tools + "/pages").entryList({"page*.tif"}, QDir::Files, QDir::Name);
            for (const QString &page : pages) {
                const QString path = tools + "/pages/" + page;
                // With -out jpeg the converter writes a .jpg beside each page, which is hashed as
                // the expected picture.
                QCOMPARE(toolrun::runProgram(tools + "/" + ToolFile::Converter, {"-out", "jpeg", path}, tools + "/pages").exitCode,
                         0);
                expected << digest(path.chopped(4) + ".jpg");
            }
            // The pages folder is emptied for each input, so pages of different files never mix.
            QVERIFY(QDir(tools + "/pages").removeRecursively());
        }

        m_run->run(m_window->request());

        // Three, one and two pages give six pictures in all.
        QCOMPARE(expected.size(), 6);
        QCOMPARE(m_pictureDigests, expected);
    }

    void itemsInsertedDuringTheRunAreConvertedWhereTheyStand()
    {
        // b and c are prepared ahead while a is converted; once the run is at b, x is put before
        // it. The run takes whatever stands at each position when it gets there (b once more at
        // position 3, not the c prepared there), up to the count it started with.
        m_window->items << sizedInput("a.tif", 1) << sizedInput("b.tif", 2) << sizedInput("c.tif", 3);
        // x's four pages of height 4 would mark its pictures, and none is expected.
        const QString inserted = sizedInput("x.tif", 4);
        m_window->duringProgress = [&] {
            // The insert happens once, at b's start, because of the contains check.
            if (m_window->progressTexts.last().startsWith("Processing: b.tif") && !m_window->items.contains(inserted)) {
                m_window->items.insert(1, inserted);
                m_window->choicesChanged();
            }
        };
        m_run->run(m_window->request());

        QList<int> heights;
        for (const QSize &size : std::as_const(m_pictureSizes))
            heights << size.height();
        // a gives one picture of height 1, b at position 2 gives two of height 2, and position 3,
        // now b again, gives two more; x came in behind the run, and c has fallen past the
        // starting count of three.
        QCOMPARE(heights, (QList<int>{1, 2, 2, 2, 2}));
        QCOMPARE(m_window->messages, QStringList{"Done.\n\nSaved: " + m_dir->filePath("out/convert_result.doc")});
    }

    // The document writer's staging goes into the run's working folder, where TEMP says, not
    // into the system's temporary folder (TMPDIR), which may be small.
    void everythingARunWritesGoesWhereTempSays()
    {
        const QByteArray savedTmpDir = qgetenv("TMPDIR");
        // The guard restores TMPDIR however the test returns.
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", savedTmpDir); });
        QVERIFY(QDir(m_dir->path()).mkpath("tmpdir"));
        qputenv("TMPDIR", QFile::encodeName(m_dir->filePath("tmpdir")));
        QStringList seenInTmpDir;
        // After each picture the writer's callback records anything in tmpdir and counts picture
        // files staged under temp whose path has a document- folder; the bool adds 1 for each such
        // path.
        int picturesStagedInTemp = 0;
        ConversionRun run(*m_platform, *m_window, [&] {
            auto writer = std::make_unique<WatchedWriter>();
            writer->afterPicture = [&] {
                seenInTmpDir << QDir(m_dir->filePath("tmpdir")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
                QDirIterator staged(m_dir->filePath("temp"), {"image*"}, QDir::Files, QDirIterator::Subdirectories);
                while (staged.hasNext())
                    picturesStagedInTemp += staged.next().contains("/document-");
            };
            return writer;
        });
        m_window->items << input("a.tif", 2) << input("b.tif", 3);
        run.run(m_window->request());

        QCOMPARE(m_window->messages, QStringList{"Done.\n\nSaved: " + m_dir->filePath("out/convert_result.doc")});
        // Nothing ever appeared in TMPDIR.
        QCOMPARE(seenInTmpDir, QStringList());
        // The writer staged its pictures under temp.
        QVERIFY(picturesStagedInTemp > 0);
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    // On a small temporary disk, files and pages are prepared ahead only where they fit: the
    // look-ahead costs no page that converting one page at a time would give. Files of five
    // 700 x 700 pages, 2.45 MB each. The disk has the converters written into it besides its
    // room, so the room stays the same whatever size the converters grow to.
    void aTightTemporaryFolderLosesNoPage_data()
    {
        QTest::addColumn<int>("roomKiB");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("side");
        // 5868 KiB is about 6.0 MB, less than the three copies of 2.45 MB each, 7.35 MB.
        QTest::newRow("three files in 5.7 MiB: the copies of all three would fill it") << 5868 << 3 << 700;
        // 2796 KiB is about 2.86 MB, enough for one 2.45 MB copy and one picture.
        QTest::newRow("one file in 2.7 MiB: room for its copy and one picture") << 2796 << 1 << 700;
        // 5 MB: no copy fits, so the file is read where it lies.
        QTest::newRow("one file larger than the disk") << 2796 << 1 << 1000;
    }

    void aTightTemporaryFolderLosesNoPage()
    {
        QFETCH(int, roomKiB);
        QFETCH(int, files);
        QFETCH(int, side);
        // Both converters' sizes are added to the mount's room, so the room left for files and
        // pages stays as the row gives it.
        const qint64 converters = QFile(ConverterResource).size() + QFile(TextConverterResource).size();
        QVERIFY(converters > 0);
        // Where this small disk cannot be mounted, the test skips with the reason given.
        const SmallMount small(m_dir->filePath("temp"), qint64(roomKiB) * 1024 + converters);
        if (!small.isMounted())
            QSKIP(small.why());
        // A real DocumentWriter, so staged pictures really take room on the small disk.
        ConversionRun run(*m_platform, *m_window, [] { return std::make_unique<DocumentWriter>(); });
        for (int f = 0; f < files; ++f)
            m_window->items << noiseInput(QStringLiteral("scan%1.tif").arg(f), 5, side);
        run.run(m_window->request());

        QCOMPARE(m_window->messages, QStringList{"Done.\n\nSaved: " + m_dir->filePath("out/convert_result.doc")});
        QCOMPARE(m_window->finished.size(), std::size_t(files));
        // Every file placed all five pages.
        for (const FileOutcome &outcome : m_window->finished)
            QCOMPARE(outcome.pagesPlaced, 5);
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
    }

    // A file on a network disk is copied before it is read. When the copy does not fit into TEMP,
    // it is made in the next temporary folder with room, and removed from there with the run.
    void aNetworkFileTooLargeForTempIsCopiedWhereThereIsRoom()
    {
        const qint64 converters = QFile(ConverterResource).size() + QFile(TextConverterResource).size();
        // The same 2796 KiB room as above, too small for the 5 MB file.
        const SmallMount small(m_dir->filePath("temp"), qint64(2796) * 1024 + converters);
        if (!small.isMounted())
            QSKIP(small.why());
        QVERIFY(QDir(m_dir->path()).mkpath("share"));
        // The file is written into in/ and listed through share/.
        const RemoteMount share(m_dir->filePath("in"), m_dir->filePath("share"));
        if (!share.isMounted())
            QSKIP(share.why());
        const QByteArray savedTmpDir = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", savedTmpDir); });
        QVERIFY(QDir(m_dir->path()).mkpath("tmpdir"));
        qputenv("TMPDIR", QFile::encodeName(m_dir->filePath("tmpdir")));
        bool copiedToTmpDir = false;
        ConversionRun run(*m_platform, *m_window, [&] {
            auto writer = std::make_unique<WatchedWriter>();
            writer->afterPicture = [&] {
                // A copy named input.tif anywhere under tmpdir, seen after any picture, shows the
                // copy was made there.
                QDirIterator copies(m_dir->filePath("tmpdir"), {"input.tif"}, QDir::Files, QDirIterator::Subdirectories);
                copiedToTmpDir = copiedToTmpDir || copies.hasNext();
            };
            return writer;
        });
        noiseInput("scan.tif", 5, 1000); // 5 MB: larger than the whole of TEMP
        m_window->items << m_dir->filePath("share/scan.tif");
        run.run(m_window->request());

        QCOMPARE(m_window->messages, QStringList{"Done.\n\nSaved: " + m_dir->filePath("out/convert_result.doc")});
        QCOMPARE(m_window->finished.size(), std::size_t(1));
        QCOMPARE(m_window->finished.front().pagesPlaced, 5);
        QVERIFY(copiedToTmpDir);
        QVERIFY(QDir(m_dir->filePath("temp")).isEmpty());
        // Both temporary folders are empty after the run.
        QVERIFY(QDir(m_dir->filePath("tmpdir")).isEmpty());
    }

    // A TEMP whose disk cannot run the converter is passed over for the next temporary folder, and
    // the closing box says so once.
    void aTemporaryFolderThatCannotRunTheConverterIsPassedOver()
    {
        // 64 << 20 bytes is 64 MiB, room enough; NoExec is what makes this disk unusable.
        const SmallMount noexec(m_dir->filePath("temp"), 64 << 20, SmallMount::NoExec);
        if (!noexec.isMounted())
            QSKIP(noexec.why());
        const QByteArray savedTmpDir = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] { qputenv("TMPDIR", savedTmpDir); });
        QVERIFY(QDir(m_dir->path()).mkpath("tmpdir"));
        qputenv("TMPDIR", QFile::encodeName(m_dir->filePath("tmpdir")));
        m_window->items << input("a.tif", 2);
        m_run->run(m_window->request());

        // The note names TMPDIR by its canonical path and TEMP as it was given.
        const QString note = QStringLiteral("Worked in the temporary folder %1, passing over %2 (programs cannot run "
                                            "there: its disk is mounted noexec).")
                                 .arg(QDir::toNativeSeparators(QDir(m_dir->filePath("tmpdir")).canonicalPath()),
                                      QDir::toNativeSeparators(m_dir->filePath("temp")));
        QCOMPARE(m_window->messages,
                 QStringList{"Done.\n\nSaved: " + m_dir->filePath("out/convert_result.doc") + "\n\n" + note});
        // The run still went as usual: one document, two pictures and a break.
        QCOMPARE(summary(), (QStringList{"start", "addDocument", "pic 1", "break", "pic 2", "save", "quit"}));
    }

private:
    // A document writer that lets the test look around after each picture it places.
    struct WatchedWriter : DocumentWriter
    {
        // The picture is placed first, so the callback sees it staged; afterPicture must be set
        // before then, because calling an empty std::function throws std::bad_function_call.
        void addPicture(const QString &fileName) override
        {
            DocumentWriter::addPicture(fileName);
            afterPicture();
        }
        std::function<void()> afterPicture;
    };

    // Uncompressed pages of noise, side x side pixels: a file as large as its pixels, and pictures
    // that do not shrink much.
    QString noiseInput(const QString &name, int pages, int side)
    {
        const QString path = m_dir->filePath("in/" + name);
        // Seeded with pages * side, so the same arguments always give the same bytes.
        QRandomGenerator noise(quint32(pages * side));
        // One row of side bytes, refilled for each row.
        QByteArray row(side, '\0');
        fixture::StoredPage page;
        page.width = std::uint32_t(side);
        page.height = std::uint32_t(side);
        // Strips of 64 rows: 700 rows take 11 strips.
        page.rowsPerStrip = 64;
        page.samples.reserve(std::size_t(side) * side);
        fixture::TiffWriter writer(QFile::encodeName(path).toStdString());
        for (int p = 0; p < pages; ++p) {
            page.samples.clear();
            for (int y = 0; y < side; ++y) {
                // fillRange writes side / 4 32-bit words; for 700 or 1000 that fills the row,
                // while for another side the last side % 4 bytes stay zero.
                noise.fillRange(reinterpret_cast<quint32 *>(row.data()), side / 4);
                page.samples.insert(page.samples.end(), reinterpret_cast<const uchar *>(row.constData()),
                                    reinterpret_cast<const uchar *>(row.constData()) + side);
            }
            // Each page is added with its own noise, after the samples of the previous one were
            // cleared.
            writer.add(page);
        }
        // A fixture that cannot be written stops the test at once with the writer's error.
        if (!writer.finish())
            qFatal("cannot write fixture %s: %s", qPrintable(path), writer.error().c_str());
        return QDir::toNativeSeparators(path);
    }

    // A file of pages as many as its height in pixels, so a picture's height names its file.
    QString sizedInput(const QString &name, int pages)
    {
        const QString path = m_dir->filePath("in/" + name);
        // pages pages of 20 x pages pixels: sizedInput("c.tif", 3) gives three pictures of height
        // 3.
        if (!fixture::writeGrayTiff(path, QList<QSize>(pages, QSize(20, pages))))
            qFatal("cannot write fixture %s", qPrintable(path));
        return QDir::toNativeSeparators(path);
    }

    // SHA-256 of the whole file, or an empty array when it cannot be opened, so a missing picture
    // never matches a real digest.
    static QByteArray digest(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                              : QByteArray();
    }

    QString file(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir->filePath("in/" + name);
        QFile out(path);
        // A short write also counts as failure.
        if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
            qFatal("cannot write fixture %s", qPrintable(path));
        return QDir::toNativeSeparators(path);
    }

    // Page i is (40 + i) x 30, so a picture's width tells its page: 40, 41, 42 and so on.
    QString input(const QString &name, int pages)
    {
        const QString path = m_dir->filePath("in/" + name);
        QList<QSize> sizes;
        for (int i = 0; i < pages; ++i)
            sizes << QSize(40 + i, 30);
        if (!fixture::writeGrayTiff(path, sizes))
            qFatal("cannot write fixture %s", qPrintable(path));
        return QDir::toNativeSeparators(path);
    }

    // The bar's texts as each file started, without the page-by-page ones.
    QStringList fileStarts() const
    {
        QStringList starts;
        for (const QString &text : m_window->progressTexts) {
            // File starts are the Processing texts without a page part; the Saving and reset texts
            // fall away.
            if (text.startsWith("Processing: ") && !text.contains(" - page "))
                starts << text;
        }
        return starts;
    }

    QStringList savedNames() const
    {
        QStringList names;
        // The first argument of each saveAs, in call order across every session.
        for (const RecordingWordSession::Call &call : m_recorder->calls()) {
            if (call.name == "saveAs")
                names << call.values.at(0).toString();
        }
        return names;
    }

    QStringList summary() const
    {
        QStringList result;
        for (const RecordingWordSession::Call &call : m_recorder->calls()) {
            if (call.name == "addPicture") {
                // The text after the last "image" up to the first dot: a path ending in
                // image12.jpg gives pic 12.
                result << QStringLiteral("pic %1").arg(call.values.at(0).toString().section("image", -1).section('.', 0, 0));
            } else if (call.name == "insertPageBreak") {
                result << "break";
            } else if (call.name == "setPictureHeight") {
                result << QStringLiteral("height %1").arg(call.values.at(0).toInt());
            } else if (call.name == "setPictureWidth") {
                result << QStringLiteral("width %1").arg(call.values.at(0).toInt());
            } else if (call.name == "saveAs") {
                result << "save";
            } else {
                // Other calls keep their own names, such as start, addDocument and quit.
                result << call.name;
            }
        }
        return result;
    }

    // Owns in/, out/ and temp/ for one test; replacing it in init removes the previous test's
    // folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Records shown error reports in shownMessages and gives TEMP to the run.
    std::unique_ptr<ScriptedPlatform> m_platform;
    // Shared by every session the default factory makes, so all calls of a run are read from one
    // place.
    std::unique_ptr<RecordingWordSession> m_recorder;
    std::unique_ptr<FakeWindow> m_window;
    // Built in init over the members above; tests that need a real writer build their own run over
    // the same platform and window.
    std::unique_ptr<ConversionRun> m_run;
    // Filled by the picture callback, in the order pictures are placed.
    QList<QSize> m_pictureSizes;
    QList<QByteArray> m_pictureDigests;
    // Called after each picture is read; null unless a test sets it, and reset in init.
    std::function<void()> m_pictureHook;
};

// No GUI application object is made; the run only talks to the fake window and the platform.
QTEST_GUILESS_MAIN(ConversionRunTest)
#include "tst_conversionrun.moc"
