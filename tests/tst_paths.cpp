#include "core/apperror.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestrune;

namespace {
QString native(const QString &path) { return QDir::toNativeSeparators(path); }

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

    void cleanPath_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("clean stays") << "/a/b/c.tif" << "/a/b/c.tif";
        QTest::newRow("doubled pair collapses") << "/a//b.tif" << "/a/b.tif";
        QTest::newRow("three become two") << "a///b" << "a//b";
        QTest::newRow("four become two") << "a////b" << "a//b";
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
        QCOMPARE(CleanPath(native(input)), native(expected));
    }

    void homeFolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");   // "HOME" stands for the home folder
        QTest::newRow("tilde alone") << "~" << "HOME";
        QTest::newRow("folder below home") << "~/scans/out/" << "HOME/scans/out/";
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
        QTest::newRow("trailing separator") << "/a/b/" << "/a/b/" << "";
        QTest::newRow("root file") << "/c.tif" << "/" << "c.tif";
        QTest::newRow("empty") << "" << "" << "";
    }

    void pathParts()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QCOMPARE(FolderOfPath(native(path)), native(folder));
        QCOMPARE(FileNameOfPath(native(path)), name);
    }

    void existenceTests()
    {
        const QString file = m_dir->filePath("f.tif");
        touch(file);
        QVERIFY(QDir(m_dir->path()).mkdir("sub"));
        const QString sub = m_dir->filePath("sub");

        QVERIFY(FolderExists(sub));
        QVERIFY(FolderExists(sub + "/"));
        QVERIFY(!FolderExists(file));
        QVERIFY(!FolderExists(m_dir->filePath("missing")));
        QVERIFY(!FolderExists(QString()));

        QVERIFY(FileExistsOnDisk(file));
        QVERIFY(!FileExistsOnDisk(sub));
        QVERIFY(!FileExistsOnDisk(m_dir->filePath("missing")));
        QVERIFY(!FileExistsOnDisk(QString()));

        QVERIFY(FileExists(file));
        QVERIFY(FileExists(sub));
        QVERIFY(!FileExists(m_dir->filePath("missing")));
    }

    void listMatchingFilesRules()
    {
        touch(m_dir->filePath("a.tif"));
        touch(m_dir->filePath("B.TIF"));
        touch(m_dir->filePath(".hidden.tif"));
        touch(m_dir->filePath("c.tiff"));
        touch(m_dir->filePath("noext"));
        QVERIFY(QDir(m_dir->path()).mkdir("folder.tif"));
        QVERIFY(QFile::link(m_dir->filePath("gone"), m_dir->filePath("dangling.tif")));

        QStringList names = ListMatchingFiles(m_dir->path(), "*.tif");
        names.sort();
        QCOMPARE(names, (QStringList{".hidden.tif", "B.TIF", "a.tif"}));

        names = ListMatchingFiles(m_dir->path() + "/", "/*.*");
        names.sort();
        QCOMPARE(names, (QStringList{".hidden.tif", "B.TIF", "a.tif", "c.tiff", "noext"}));

        names = ListMatchingFiles(m_dir->path(), "?.tif*");
        names.sort();
        QCOMPARE(names, (QStringList{"B.TIF", "a.tif", "c.tiff"}));

        QVERIFY(ListMatchingFiles(m_dir->path(), "*.jpg").isEmpty());
        QVERIFY(ListMatchingFiles(m_dir->filePath("missing"), "*.*").isEmpty());
    }

    void listMatchingFilesReturnsEveryMatch()
    {
        for (int i = 0; i < 137; ++i)
            touch(m_dir->filePath(QStringLiteral("page%1.jpg").arg(i)));
        touch(m_dir->filePath("other.txt"));
        QCOMPARE(ListMatchingFiles(m_dir->path(), "page*.jpg").size(), 137);
    }

    void attributesAsTheFileSystemGivesThem()
    {
        touch(m_dir->filePath("f.tif"));
        touch(m_dir->filePath(".h.tif"));
        touch(m_dir->filePath("ro.tif"));
        QVERIFY(QFile::setPermissions(m_dir->filePath("ro.tif"), QFileDevice::ReadOwner));
        QVERIFY(QDir(m_dir->path()).mkdir("d"));
        QVERIFY(QFile::link(m_dir->filePath("d"), m_dir->filePath("link")));

        QCOMPARE(fileAttributes(m_dir->filePath("f.tif")), std::optional<int>(32));
        QCOMPARE(fileAttributes(m_dir->filePath(".h.tif")), std::optional<int>(34));
        QCOMPARE(fileAttributes(m_dir->filePath("ro.tif")), std::optional<int>(33));
        QCOMPARE(fileAttributes(m_dir->filePath("d")), std::optional<int>(16));
        QCOMPARE(fileAttributes(m_dir->filePath("link")), std::optional<int>(16 | 1024));
        QCOMPARE(fileAttributes(m_dir->filePath("missing")), std::nullopt);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(PathsTest)
#include "tst_paths.moc"
