/*
 * Tests the path helpers against a fresh temporary folder per test. They cover cleaning separator
 * runs, expanding a leading tilde, splitting folder and name, existence checks, wildcard listing,
 * attribute values, and names whose bytes are not UTF-8: such names must round-trip through
 * pathFromBytes and pathBytes, show U+FFFD in their displayed form, and still be listed, opened
 * and found again from that displayed form. Expected paths are written with forward slashes and
 * passed through native() so rows compare in the platform's separators.
 */
#include "core/apperror.h"
#include "core/nativepath.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrune;

namespace {
QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// Makes a file under its exact bytes, as a program running under another locale would.
bool makeFileNamed(const QByteArray &path)
{
    // O_EXCL makes this fail if the name already exists, so each call creates a new file under
    // exactly these bytes; true only if one byte was written and the descriptor closed.
    const int descriptor = ::open(path.constData(), O_CREAT | O_WRONLY | O_EXCL, 0600);
    return descriptor >= 0 && ::write(descriptor, "x", 1) == 1 && ::close(descriptor) == 0;
}

// Writes one byte so the file is not empty; a failed open fails the calling test.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}
}

class PathsTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Qt's own removal cannot name files whose names are not UTF-8.
    void cleanup() { std::filesystem::remove_all(QFile::encodeName(m_dir->path()).toStdString()); }

    void cleanPath_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("clean stays") << "/a/b/c.tif" << "/a/b/c.tif";
        QTest::newRow("doubled pair collapses") << "/a//b.tif" << "/a/b.tif";
        // Inside a path a run of exactly two separators becomes one while three or more become
        // two; at the start any run becomes a single root separator, as the next rows show.
        QTest::newRow("three become two") << "a///b" << "a//b";
        QTest::newRow("four become two") << "a////b" << "a//b";
        // Joining a folder that ends in a separator with a name that starts with one gives a
        // doubled pair, which collapses.
        QTest::newRow("folder ending in separator joined") << "/out/" + QStringLiteral("/convert_result.doc")
                                                            << "/out/convert_result.doc";
        QTest::newRow("leading run becomes root") << "///srv/share//x" << "/srv/share/x";
        QTest::newRow("only separators") << "////" << "/";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no separators") << "name.tif" << "name.tif";
    }

    void cleanPath()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(cleanPath(native(input)), native(expected));
    }

    void homeFolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");   // "HOME" stands for the home folder
        QTest::newRow("tilde alone") << "~" << "HOME";
        QTest::newRow("folder below home") << "~/scans/out/" << "HOME/scans/out/";
        // Only a tilde alone or followed by a separator expands; ~name and tildes after the start
        // stay as typed.
        QTest::newRow("another user's home is left alone") << "~alice/out" << "~alice/out";
        QTest::newRow("tilde inside a path") << "/srv/~/out" << "/srv/~/out";
        QTest::newRow("plain folder") << "/srv/out/" << "/srv/out/";
        QTest::newRow("empty") << "" << "";
    }

    void homeFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        expected.replace("HOME", QDir::homePath());
        QCOMPARE(expandHomeFolder(native(typed)), native(expected));
    }

    void pathParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::newRow("full path") << "/a/b/c.tif" << "/a/b/" << "c.tif";
        QTest::newRow("bare name") << "c.tif" << "" << "c.tif";
        // The folder part keeps its trailing separator, and a path ending in one has an empty
        // name.
        QTest::newRow("trailing separator") << "/a/b/" << "/a/b/" << "";
        QTest::newRow("root file") << "/c.tif" << "/" << "c.tif";
        QTest::newRow("empty") << "" << "" << "";
    }

    void pathParts()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QCOMPARE(folderOfPath(native(path)), native(folder));
        QCOMPARE(fileNameOfPath(native(path)), name);
    }

    void existenceTests()
    {
        const QString file = m_dir->filePath("f.tif");
        touch(file);
        QVERIFY(QDir(m_dir->path()).mkdir("sub"));
        const QString sub = m_dir->filePath("sub");

        // folderExists accepts a trailing separator and is false for a file, a missing path and an
        // empty string.
        QVERIFY(folderExists(sub));
        QVERIFY(folderExists(sub + "/"));
        QVERIFY(!folderExists(file));
        QVERIFY(!folderExists(m_dir->filePath("missing")));
        QVERIFY(!folderExists(QString()));

        // fileExistsOnDisk holds only for files, not folders, while fileExists below holds for
        // either.
        QVERIFY(fileExistsOnDisk(file));
        QVERIFY(!fileExistsOnDisk(sub));
        QVERIFY(!fileExistsOnDisk(m_dir->filePath("missing")));
        QVERIFY(!fileExistsOnDisk(QString()));

        QVERIFY(fileExists(file));
        QVERIFY(fileExists(sub));
        QVERIFY(!fileExists(m_dir->filePath("missing")));
    }

    void listMatchingFilesRules()
    {
        touch(m_dir->filePath("a.tif"));
        touch(m_dir->filePath("B.TIF"));
        touch(m_dir->filePath(".hidden.tif"));
        touch(m_dir->filePath("c.tiff"));
        touch(m_dir->filePath("noext"));
        QVERIFY(QDir(m_dir->path()).mkdir("folder.tif"));
        // A link to a missing target, named like a match, must not be listed.
        QVERIFY(QFile::link(m_dir->filePath("gone"), m_dir->filePath("dangling.tif")));

        // Matching ignores case and includes hidden names, but leaves out c.tiff, the folder
        // folder.tif and the dangling link.
        QStringList names = listMatchingFiles(m_dir->path(), "*.tif");
        names.sort();
        QCOMPARE(names, (QStringList{".hidden.tif", "B.TIF", "a.tif"}));

        // A folder ending in a separator joined with a pattern starting with one still lists the
        // folder; *.* also matches noext, a name with no dot.
        names = listMatchingFiles(m_dir->path() + "/", "/*.*");
        names.sort();
        QCOMPARE(names, (QStringList{".hidden.tif", "B.TIF", "a.tif", "c.tiff", "noext"}));

        // ? matches one character, so only single-letter names qualify, and the trailing * admits
        // c.tiff.
        names = listMatchingFiles(m_dir->path(), "?.tif*");
        names.sort();
        QCOMPARE(names, (QStringList{"B.TIF", "a.tif", "c.tiff"}));

        QVERIFY(listMatchingFiles(m_dir->path(), "*.jpg").isEmpty());
        // A missing folder gives an empty list rather than an error.
        QVERIFY(listMatchingFiles(m_dir->filePath("missing"), "*.*").isEmpty());
    }

    void listMatchingFilesReturnsEveryMatch()
    {
        // All 137 page files must come back and other.txt must be left out, so no match may be
        // dropped.
        for (int i = 0; i < 137; ++i)
            touch(m_dir->filePath(QStringLiteral("page%1.jpg").arg(i)));
        touch(m_dir->filePath("other.txt"));
        QCOMPARE(listMatchingFiles(m_dir->path(), "page*.jpg").size(), 137);
    }

    void attributesAsTheFileSystemGivesThem()
    {
        touch(m_dir->filePath("f.tif"));
        touch(m_dir->filePath(".h.tif"));
        touch(m_dir->filePath("ro.tif"));
        QVERIFY(QFile::setPermissions(m_dir->filePath("ro.tif"), QFileDevice::ReadOwner));
        QVERIFY(QDir(m_dir->path()).mkdir("d"));
        QVERIFY(QFile::link(m_dir->filePath("d"), m_dir->filePath("link")));

        // The plain file gives 32; the hidden name adds 2 and read-only adds 1, a folder gives 16
        // and a link to it adds 1024; a missing path gives no value.
        QCOMPARE(fileAttributes(m_dir->filePath("f.tif")), std::optional<int>(32));
        QCOMPARE(fileAttributes(m_dir->filePath(".h.tif")), std::optional<int>(34));
        QCOMPARE(fileAttributes(m_dir->filePath("ro.tif")), std::optional<int>(33));
        QCOMPARE(fileAttributes(m_dir->filePath("d")), std::optional<int>(16));
        QCOMPARE(fileAttributes(m_dir->filePath("link")), std::optional<int>(16 | 1024));
        QCOMPARE(fileAttributes(m_dir->filePath("missing")), std::nullopt);
    }

    // Every byte string comes back as the same bytes; valid UTF-8 reads as its characters, and
    // each byte that is not part of it shows as U+FFFD.
    void namesKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("/a/b.tif") << QStringLiteral("/a/b.tif");
        QTest::newRow("utf-8") << QByteArray("/\xc3\xa9t\xc3\xa9 \xf0\x9f\x93\x84.tif") << QStringLiteral("/été 📄.tif");
        // A lone \xe9 is not valid UTF-8, so it shows as one U+FFFD yet pathBytes returns that
        // same byte.
        QTest::newRow("latin-1") << QByteArray("lat1-\xe9.tif") << QStringLiteral("lat1-\uFFFD.tif");
        QTest::newRow("lone continuation") << QByteArray("\x80x") << QStringLiteral("\uFFFDx");
        // Each byte of a cut-short sequence shows as its own U+FFFD: two trailing bytes give two.
        QTest::newRow("cut short at the end") << QByteArray("a\xe2\x82") << QStringLiteral("a\uFFFD\uFFFD");
        // Overlong, surrogate and out-of-range encodings are refused byte by byte, one U+FFFD per
        // byte.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\uFFFD\uFFFD");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xa9") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
        // A valid é between two stray bytes is kept while each stray byte becomes U+FFFD.
        QTest::newRow("mixed") << QByteArray("\xe9\xc3\xa9\xff") << QStringLiteral("\uFFFDé\uFFFD");
    }

    void namesKeepTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString path = pathFromBytes(bytes);
        // pathBytes must return the exact bytes, and holdsForeignBytes is true exactly when the
        // shown form has a replacement character.
        QCOMPARE(pathBytes(path), bytes);
        QCOMPARE(shownPath(path), shown);
        QCOMPARE(holdsForeignBytes(path), shown.contains(QChar::ReplacementCharacter));
    }

    // A file whose name is not UTF-8 is found, tested and opened by the path read from the system.
    void filesNamedInOtherEncodingsAreFoundAndOpened()
    {
        // The folder and files are made with raw system calls, since their names are not UTF-8.
        const QByteArray folder = QFile::encodeName(m_dir->path()) + "/lat1-\xe9";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        QVERIFY(makeFileNamed(folder + "/scan-\xe9.tif"));
        QVERIFY(makeFileNamed(folder + "/scan-\x80.tif"));
        const QString folderPath = pathFromBytes(folder);

        QStringList names = listMatchingFiles(folderPath, "*.tif");
        names.sort();
        // Listing returns names built from the same bytes; they are sorted here as QStrings.
        QCOMPARE(names, (QStringList{pathFromBytes("scan-\x80.tif"), pathFromBytes("scan-\xe9.tif")}));
        for (const QString &name : names) {
            const QString path = folderPath + '/' + name;
            QVERIFY(fileExistsOnDisk(path));
            // A plain file reports only Attribute::Archive.
            QCOMPARE(fileAttributes(path), std::optional<int>(Attribute::Archive));
            QFile file;
            QString error;
            QVERIFY2(openNative(file, path, QIODevice::ReadOnly, &error), qPrintable(error));
            QCOMPARE(file.readAll(), QByteArray("x"));
            QFile again;
            // NewOnly refuses an existing file, so this open must fail even though the path is
            // valid.
            QVERIFY(!openNative(again, path, QIODevice::WriteOnly | QIODevice::NewOnly, &error));
        }
        QVERIFY(folderExists(folderPath));
        // Differs from an existing file in one non-UTF-8 byte, which must keep it from matching.
        QVERIFY(!fileExists(pathFromBytes(folder + "/scan-\xe8.tif")));
    }

    // A file dialog gives names decoded with U+FFFD; the file meant is found by that shown form,
    // in any part of the path, and only where one entry fits.
    void shownPathsFindTheirFile()
    {
        const QByteArray root = QFile::encodeName(m_dir->path());
        QVERIFY(::mkdir((root + "/d-\xe9").constData(), 0700) == 0);
        QVERIFY(makeFileNamed(root + "/d-\xe9/f-\xe9.tif"));
        QVERIFY(makeFileNamed(root + "/d-\xe9/two-\xe8.tif"));
        QVERIFY(makeFileNamed(root + "/d-\xe9/two-\xe9.tif"));
        const QString shownFolder = m_dir->path() + QStringLiteral("/d-\uFFFD");

        // A single matching entry at each level resolves to the real bytes, in the file name and
        // in the folder alike.
        QCOMPARE(findShownPath(shownFolder + QStringLiteral("/f-\uFFFD.tif")), pathFromBytes(root + "/d-\xe9/f-\xe9.tif"));
        QCOMPARE(findShownPath(shownFolder), pathFromBytes(root + "/d-\xe9"));
        // two-\xe8 and two-\xe9 both show as two-U+FFFD, so that name is ambiguous; the missing
        // file and the plain path have nothing to resolve; each comes back unchanged.
        for (const QString &unresolved : {shownFolder + QStringLiteral("/two-\uFFFD.tif"),
                                          shownFolder + QStringLiteral("/gone-\uFFFD.tif"),
                                          m_dir->filePath("plain.tif")})
            QCOMPARE(findShownPath(unresolved), unresolved);
    }

private:
    // Recreated for each test and removed in cleanup through std::filesystem.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(PathsTest)
#include "tst_paths.moc"
