/*
 * Checks the folder scan. collectSubfolders grows a list of folder entries breadth first from the
 * entries it is given. appendScannedFiles reports the files of one folder that match a pattern.
 * The name, attribute and length rules that decide which folders are skipped are also checked on
 * their own. A ScriptedPlatform collects any message boxes, so the tests can tell reported listing
 * failures from skips and vanished or unreadable folders, which show none. Some tests use
 * single-shot timers that fire during the scan's yields to delete a folder or ask it to stop.
 */
#include "core/errorreport.h"
#include "filelist/folderscan.h"
#include "fixtures/fileaccessoverride.h"
#include "fixtures/nofreefilehandles.h"
#include "fixtures/scriptedplatform.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <stop_token>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace kestrune;

namespace {

// The platform's native separator, which folder entries use and end with.
QChar sep() { return QDir::separator(); }

// Creates an empty file; QVERIFY2 ends only this helper on failure, with the path as its message.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// A folder entry as the scan keeps it: native separators and one at the end.
QString entry(const QString &path) { return QDir::toNativeSeparators(path) + sep(); }

// Counts the separators after the root entry; entries end in one, so "one/below/" under the root
// gives 2.
int depthBelow(const QString &root, const QString &folderEntry)
{
    return folderEntry.mid(root.size()).count(sep());
}

// Files come folder by folder in the list's order, each folder's in the order appendScannedFiles
// reports them.
QStringList filesOf(const QStringList &folders, const QString &pattern)
{
    QStringList files;
    for (const QString &folder : folders)
        appendScannedFiles(folder, pattern, [&](const QString &path) { files.append(path); });
    return files;
}

// Strips the root and the separator after it and turns separators to '/'; a set, so order is
// ignored.
QSet<QString> relativeTo(const QString &root, const QStringList &paths)
{
    QSet<QString> result;
    for (const QString &path : paths)
        result.insert(QDir::fromNativeSeparators(path.mid(root.size() + 1)));
    return result;
}

} // namespace

class FolderScanTest : public QObject
{
    Q_OBJECT

private slots:
    // A fresh root and platform per test. m_root has native separators and no trailing one, hence
    // the +1 where paths are cut against it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_root = QDir::toNativeSeparators(m_dir->path());
        // A new ScriptedPlatform starts with no shown messages.
        m_platform = std::make_unique<ScriptedPlatform>();
    }

    void unsafeChars_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unsafe");
        // The rows probe the edges: 127 and 159 are unsafe, 160 is not. Quotes, spaces, accents
        // and non-Latin letters all pass.
        QTest::newRow("plain") << "Scans 2021" << false;
        QTest::newRow("quotes and spaces") << "it's \"mine\"" << false;
        QTest::newRow("accented") << QStringLiteral("Bücher é") << false;
        QTest::newRow("outside Latin") << QStringLiteral("書類") << false;
        QTest::newRow("no-break space 160") << QStringLiteral("a\u00a0b") << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("question mark") << "why?" << true;
        QTest::newRow("control code 1") << QStringLiteral("a\u0001") << true;
        QTest::newRow("tab") << "a\tb" << true;
        QTest::newRow("delete 127") << QStringLiteral("a\u007f") << true;
        QTest::newRow("code 133") << QStringLiteral("\u0085x") << true;
        QTest::newRow("code 159") << QStringLiteral("x\u009f") << true;
    }

    void unsafeChars()
    {
        QFETCH(QString, name);
        QFETCH(bool, unsafe);
        QCOMPARE(hasUnsafeChars(name), unsafe);
    }

    void skipRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("skipped");
        // 259 characters pass and 260 are skipped. Only "." and "..", not a leading dot, make a
        // name skipped.
        QTest::newRow("ordinary") << "pages" << false;
        QTest::newRow("259 characters") << QString(259, 'n') << false;
        QTest::newRow("260 characters") << QString(260, 'n') << true;
        QTest::newRow("dot") << "." << true;
        QTest::newRow("dot dot") << ".." << true;
        QTest::newRow("dot folder") << ".cache" << false;
        QTest::newRow("question mark") << "a?b" << true;
        QTest::newRow("control code") << "a\nb" << true;
    }

    void skipRules()
    {
        QFETCH(QString, name);
        QFETCH(bool, skipped);
        QCOMPARE(isSkippedFolderName(name), skipped);
    }

    void attributeAndLengthRules()
    {
        // Only these two values count as hidden system folders; the nearby values checked below do
        // not. The length limit for entering is the same 260.
        QVERIFY(isHiddenSystemFolder(22));
        QVERIFY(isHiddenSystemFolder(1046));
        for (int other : {16, 18, 19, 20, 23, 1040, 1042, 1047})
            QVERIFY2(!isHiddenSystemFolder(other), qPrintable(QString::number(other)));
        QVERIFY(!isTooLongToEnter(QString(259, 'p')));
        QVERIFY(isTooLongToEnter(QString(260, 'p')));
    }

    void fixtureTreeBreadthFirstWithSkips()
    {
        QDir root(m_dir->path());
        // bad?name and the control-code name are skipped along with their files. dir.tif is a
        // folder despite its name.
        const QStringList folders{"one", "two", "two/deeper", "two/deeper/deepest", "one/below",
                                  "sp ace 'q' \"dq\" ünï", ".dotfolder", "bad?name", "ctl\x01name",
                                  "dir.tif"};
        for (const QString &folder : folders)
            QVERIFY(root.mkpath(folder));
        for (const char *file : {"a.tif", "B.TIF", "c.txt", "~lock.tif", ".hidden.tif", ".readonly.tif",
                                    "one/x.tif", "one/below/y.tif", "two/deeper/deepest/z.tif",
                                    "sp ace 'q' \"dq\" ünï/u.tif", ".dotfolder/h.tif", "bad?name/q.tif",
                                    "ctl\x01name/k.tif", "dir.tif/d.tif"})
            touch(root.filePath(file));
        // Read-only makes the dot file hidden + read-only + archive (35), which is added;
        // the writable dot file is exactly hidden + archive (34), which never is.
        QVERIFY(QFile::setPermissions(root.filePath(".readonly.tif"), QFileDevice::ReadOwner));
        QCOMPARE(fileAttributes(root.filePath(".hidden.tif")), std::optional<int>(34));
        QCOMPARE(fileAttributes(root.filePath(".readonly.tif")), std::optional<int>(35));

        QStringList scanned{entry(m_dir->path())};
        // Extends the list in place from its first entry; true asks for every level below.
        collectSubfolders(scanned, true, *m_platform);

        const QString start = entry(m_dir->path());
        QCOMPARE(scanned.first(), start);
        QSet<QString> found;
        int lastDepth = 0;
        for (const QString &folder : scanned) {
            const int depth = depthBelow(start, folder);
            // Depth never falls along the list, which holds only for a breadth-first order.
            QVERIFY2(depth >= lastDepth, "folders come level by level");
            lastDepth = depth;
            found.insert(QDir::fromNativeSeparators(folder.mid(start.size())));
        }
        QCOMPARE(found, (QSet<QString>{"", "one/", "two/", "sp ace 'q' \"dq\" ünï/", ".dotfolder/", "dir.tif/",
                                       "one/below/", "two/deeper/", "two/deeper/deepest/"}));
        // Equal sizes mean no folder was entered twice.
        QCOMPARE(scanned.size(), found.size());
        // Skipped folders are left out without a message.
        QVERIFY(m_platform->shownMessages.isEmpty());

        // B.TIF matches without regard to case, while ~lock.tif and the writable .hidden.tif are
        // left out, and the folder dir.tif is not a file.
        const QStringList tifs = filesOf(scanned, "*.tif");
        QCOMPARE(relativeTo(m_root, tifs),
                 (QSet<QString>{"a.tif", "B.TIF", ".readonly.tif", "one/x.tif", "one/below/y.tif",
                                "two/deeper/deepest/z.tif", "sp ace 'q' \"dq\" ünï/u.tif", ".dotfolder/h.tif",
                                "dir.tif/d.tif"}));
        QCOMPARE(tifs.size(), 9);
        for (const QString &path : tifs)
            QCOMPARE(path, cleanPath(path));
        // The chosen folder's own files come first.
        QCOMPARE(relativeTo(m_root, tifs.mid(0, 3)), (QSet<QString>{"a.tif", "B.TIF", ".readonly.tif"}));
        // The pattern's case does not matter either: "*.TXT" finds c.txt.
        QCOMPARE(relativeTo(m_root, filesOf(scanned, "*.TXT")), QSet<QString>{"c.txt"});
        // No name has a doubled dot, so this pattern finds nothing.
        QVERIFY(filesOf(scanned, "*..tif").isEmpty());
    }

    void foldersAndFilesComeInNaturalNameOrder()
    {
        QDir root(m_dir->path());
        // Natural order ignores case and reads digit runs as numbers: Vol1, vol2, vol10, and sub9
        // before sub10.
        QStringList folders{"vol10", "vol2", "Vol1", "vol2/sub10", "vol2/sub9", "Vol1/x"};
        QStringList files;
        for (int i = 1; i <= 12; ++i)
            files << QStringLiteral("p%1.tif").arg(i);
        files << "P13.TIF";
        for (const char *folder : {"Vol1", "vol2", "vol10", "vol2/sub9", "vol2/sub10", "Vol1/x"}) {
            for (const char *name : {"b.tif", "A.tif", "a.tif"})
                files << QString::fromLatin1(folder) + '/' + QLatin1String(name);
        }
        // Created in a shuffled order, so neither creation order nor hash order can pass for sorting.
        QRandomGenerator random(13);
        // The fixed seed of 13 keeps the shuffled order the same on every run.
        std::shuffle(files.begin(), files.end(), random);
        std::shuffle(folders.begin(), folders.end(), random);
        for (const QString &folder : folders)
            QVERIFY(root.mkpath(folder));
        for (const QString &file : files)
            touch(root.filePath(file));

        QStringList scanned{entry(m_dir->path())};
        collectSubfolders(scanned, true, *m_platform);
        QStringList relativeFolders;
        for (const QString &folder : scanned)
            relativeFolders << QDir::fromNativeSeparators(folder.mid(entry(m_dir->path()).size()));
        // Levels come first: Vol1/x follows vol10 though its parent sorts first.
        QCOMPARE(relativeFolders, (QStringList{"", "Vol1/", "vol2/", "vol10/", "Vol1/x/", "vol2/sub9/", "vol2/sub10/"}));

        QStringList expected;
        for (int i = 1; i <= 12; ++i)
            expected << QStringLiteral("p%1.tif").arg(i);
        expected << "P13.TIF";
        // Within a folder, A.tif comes before a.tif, then b.tif; at the top p1 to p12 go by
        // number, then P13.
        for (const char *folder : {"Vol1/", "vol2/", "vol10/", "Vol1/x/", "vol2/sub9/", "vol2/sub10/"})
            expected << QLatin1String(folder) + "A.tif" << QLatin1String(folder) + "a.tif" << QLatin1String(folder) + "b.tif";
        QStringList relativeFiles;
        for (const QString &file : filesOf(scanned, "*.tif"))
            relativeFiles << QDir::fromNativeSeparators(file.mid(m_root.size() + 1));
        QCOMPARE(relativeFiles, expected);
    }

    void oneLevelOnlyWithoutRecurse()
    {
        QDir root(m_dir->path());
        QVERIFY(root.mkpath("a/b/c"));
        QStringList scanned{entry(m_dir->path())};
        collectSubfolders(scanned, false, *m_platform);
        // Without recursion only the root's direct subfolders are added: a, but not a/b or a/b/c.
        QCOMPARE(scanned, (QStringList{entry(m_dir->path()), entry(root.filePath("a"))}));
    }

    void symbolicLinkLoopsEndAndAddEachFileOnce()
    {
        QDir root(m_dir->path());
        QVERIFY(root.mkpath("a/b"));
        touch(root.filePath("top.tif"));
        touch(root.filePath("a/mid.tif"));
        touch(root.filePath("a/b/low.tif"));
        // Two links lead back up the tree, one gives a second name for a, and the last points at
        // itself.
        QVERIFY(QFile::link(m_dir->path(), root.filePath("a/b/up-to-root")));
        QVERIFY(QFile::link(root.filePath("a"), root.filePath("a/b/up-to-a")));
        QVERIFY(QFile::link(root.filePath("a"), root.filePath("alias-of-a")));
        QVERIFY(QFile::link(root.filePath("a/b/self-loop"), root.filePath("a/b/self-loop")));

        QStringList scanned{entry(m_dir->path())};
        collectSubfolders(scanned, true, *m_platform);
        // Only the root, a and a/b are scanned: no link adds a folder already present, and the
        // self-loop leads nowhere.
        QCOMPARE(scanned.size(), 3);

        // None of the links is reported as a file; the three real files come once each.
        const QStringList files = filesOf(scanned, "*.*");
        QSet<QString> real;
        for (const QString &path : files)
            real.insert(QFileInfo(path).canonicalFilePath());
        QCOMPARE(files.size(), 3);
        // Their canonical paths differ, so no file was reached through two names.
        QCOMPARE(real.size(), 3);
    }

    // A folder that may not be read is left out of the scan and named, never missed in silence.
    void unreadableFolderIsDroppedAndNamed()
    {
#ifdef Q_OS_LINUX
        QDir root(m_dir->path());
        QVERIFY(root.mkpath("locked/inner"));
        QVERIFY(root.mkpath("open"));
        touch(root.filePath("locked/secret.tif"));
        touch(root.filePath("open/fine.tif"));
        const QString locked = root.filePath("locked");
        // Takes away every permission.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));

        QStringList scanned{entry(m_dir->path())};
        // A start entry that is itself locked, scanned on its own.
        QStringList unreadableStart{entry(locked)};
        QStringList unreadableBelow;
        QStringList unreadableAtStart;
        bool blocked = false;
        {
            FileAccessOverrideDropped asOrdinaryUser;
            // Checks that the lock holds for this process; if the folder still opens, the test is
            // skipped after the permissions are restored.
            DIR *probe = opendir(QFile::encodeName(locked).constData());
            blocked = probe == nullptr;
            if (probe)
                closedir(probe);
            // The fifth argument gathers unreadable folders, each as a plain path without the
            // trailing separator.
            collectSubfolders(scanned, true, *m_platform, {}, &unreadableBelow);
            collectSubfolders(unreadableStart, true, *m_platform, {}, &unreadableAtStart);
        }
        // Restored before any check, so an early return still leaves a removable tree.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (!blocked)
            QSKIP("This process reads folders whatever their permissions");

        QCOMPARE(scanned, (QStringList{entry(m_dir->path()), entry(root.filePath("open"))}));
        // A locked start entry is removed from the list itself, yet still named.
        QVERIFY(unreadableStart.isEmpty());
        QCOMPARE(unreadableBelow, QStringList{locked});
        QCOMPARE(unreadableAtStart, QStringList{locked});
        // Unreadable folders are collected rather than shown in a message box.
        QVERIFY(m_platform->shownMessages.isEmpty());
        QVERIFY(unreadableFoldersText(unreadableBelow).contains(QDir::toNativeSeparators(locked)));
#else
        QSKIP("Needs Linux capabilities to lock a folder against this process");
#endif
    }

    void folderVanishingDuringTheScanIsDroppedSilently()
    {
        QDir root(m_dir->path());
        QVERIFY(root.mkpath("gone/sub"));
        QVERIFY(root.mkpath("stays/sub"));
        QStringList scanned{entry(root.filePath("gone")), entry(root.filePath("stays"))};
        // The scan lets the window run before it lists a folder; the folder goes in that moment.
        QTimer::singleShot(0, [&] { QDir(root.filePath("gone")).removeRecursively(); });
        collectSubfolders(scanned, true, *m_platform);
        // gone and its subfolder both leave the list, the start entry too, without a message.
        QCOMPARE(scanned, (QStringList{entry(root.filePath("stays")), entry(root.filePath("stays/sub"))}));
        QVERIFY(m_platform->shownMessages.isEmpty());
    }

    void otherListingFailuresAreReportedAndTheScanGoesOn()
    {
#ifdef Q_OS_LINUX
        QDir root(m_dir->path());
        QVERIFY(root.mkpath("first/sub"));
        QVERIFY(root.mkpath("second/sub"));
        QStringList scanned{entry(root.filePath("first")), entry(root.filePath("second"))};
        {
            // While the guard lives, opening a folder fails for lack of file handles.
            NoFreeFileHandles exhausted;
            collectSubfolders(scanned, true, *m_platform);
        }
        // Unlike vanished or unreadable folders, these stay in the list, and no subfolders are
        // added below them.
        QCOMPARE(scanned, (QStringList{entry(root.filePath("first")), entry(root.filePath("second"))}));
        // One report for each folder that could not be listed.
        QCOMPARE(m_platform->shownMessages.size(), 2);
        for (const MessageBoxRequest &report : std::as_const(m_platform->shownMessages)) {
            QCOMPARE(report.title, QStringLiteral("Application Error"));
            QVERIFY2(report.text.contains(Location::CollectSubfolders), qPrintable(report.text));
        }
#else
        QSKIP("Needs a file-handle limit to make listing fail");
#endif
    }

    void deepTreeIsScannedWithoutRecursionTrouble()
    {
        QString path = m_dir->path();
        QStringList expected{"top.tif"};
        QString relative;
        for (int level = 1; level <= 50; ++level) {
            // Level names cycle d1 to d9, then d0. Each level holds f{level}.tif, so expected
            // lists them from the top down.
            relative += QStringLiteral("d%1/").arg(level % 10);
            path += QStringLiteral("/d%1").arg(level % 10);
            expected.append(relative + QStringLiteral("f%1.tif").arg(level));
        }
        QVERIFY(QDir().mkpath(path));
        // The deepest entry stays under 260 characters, so every level is entered.
        QVERIFY(entry(path).size() < 260);
        touch(m_dir->filePath("top.tif"));
        QString folder = m_dir->path();
        for (int level = 1; level <= 50; ++level) {
            folder += QStringLiteral("/d%1").arg(level % 10);
            touch(folder + QStringLiteral("/f%1.tif").arg(level));
        }

        QStringList scanned{entry(m_dir->path())};
        collectSubfolders(scanned, true, *m_platform);
        // The root plus its 50 levels.
        QCOMPARE(scanned.size(), 51);
        const QStringList files = filesOf(scanned, "*.tif");
        QStringList relativeFiles;
        for (const QString &file : files)
            relativeFiles.append(QDir::fromNativeSeparators(file.mid(m_root.size() + 1)));
        QCOMPARE(relativeFiles, expected);
    }

    void pathsOf260CharactersAreListedButNotEntered()
    {
        QString path = m_dir->path();
        // Grows the path until its entry reaches 300 characters, well past the 260 limit.
        while (entry(path).size() < 300)
            path += QStringLiteral("/level-name");
        QVERIFY(QDir().mkpath(path));

        QStringList scanned{entry(m_dir->path())};
        collectSubfolders(scanned, true, *m_platform);
        const QString deepest = scanned.last();
        // The deepest entry is 260 or more long, so it was listed. Its containing folder is under
        // 260, and the full path goes deeper, so the scan stopped there.
        QVERIFY(deepest.size() >= 260);
        QVERIFY(folderOfPath(deepest.chopped(1)).size() < 260);
        QVERIFY(entry(path).size() > deepest.size());
    }

    void wideFolderGivesEveryFile()
    {
        QDir root(m_dir->path());
        for (int i = 0; i < 10000; ++i)
            touch(root.filePath(QStringLiteral("page%1.tif").arg(i)));
        QStringList scanned{entry(m_dir->path())};
        collectSubfolders(scanned, true, *m_platform);
        // Only the root; the 10000 files are all reported from that one folder.
        QCOMPARE(scanned.size(), 1);
        QCOMPARE(filesOf(scanned, "*.tif").size(), 10000);
    }

    void aStopRequestEndsTheScanAtItsNextYield()
    {
        QDir root(m_dir->path());
        // 20 folders, each with sub, make 41 entries with the root if the scan runs to the end.
        for (int i = 0; i < 20; ++i)
            QVERIFY(root.mkpath(QStringLiteral("f%1/sub").arg(i)));
        for (int i = 0; i < 1000; ++i)
            touch(root.filePath(QStringLiteral("page%1.tif").arg(i)));
        std::stop_source stop;
        // The window closes while the scan lets it run.
        QTimer::singleShot(0, [&] { stop.request_stop(); });
        QStringList scanned{entry(m_dir->path())};
        collectSubfolders(scanned, true, *m_platform, stop.get_token());
        // Fewer than 41 shows the scan stopped at a yield.
        QVERIFY(scanned.size() < 41);

        QStringList files;
        // The token is already stopped before this call; fewer than 1000 files shows the listing
        // checks it as it goes.
        appendScannedFiles(entry(m_dir->path()), "*.tif", [&](const QString &path) { files << path; }, stop.get_token());
        QVERIFY(files.size() < 1000);
    }

    void rootKeepsItsSeparatorAndIsEntered()
    {
        const QString root = QDir::toNativeSeparators(QDir::rootPath());
        // The root path already ends in a separator, so this entry ends in two, "//" on Linux.
        QStringList scanned{root + sep()};
        collectSubfolders(scanned, false, *m_platform);
        QVERIFY(scanned.size() > 1);
        QCOMPARE(scanned.first(), root + sep());
        // Entries below a root carry the doubled separator; the paths that reach the list are cleaned.
        for (const QString &folder : scanned.mid(1)) {
            QVERIFY(folder.startsWith(root + sep()));
            // cleanPath brings the doubled separator back to one: an entry "//a/" becomes "/a/".
            QCOMPARE(cleanPath(folder), root + folder.mid(root.size() + 1));
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
    // Gathers the message boxes the scan asks for, in shownMessages.
    std::unique_ptr<ScriptedPlatform> m_platform;
};

QTEST_GUILESS_MAIN(FolderScanTest)
#include "tst_folderscan.moc"
