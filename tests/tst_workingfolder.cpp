#include "convert/workingfolder.h"

#include "core/apperror.h"
#include "support/scriptedplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestrune;

class WorkingFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void temporaryFolderFollowsTemp_data();
    void temporaryFolderFollowsTemp();
    void privateFreshAndRemoved();
    void uncreatableFolderIsReported();
};

void WorkingFolderTest::temporaryFolderFollowsTemp_data()
{
    QTest::addColumn<QString>("temp");
    QTest::addColumn<bool>("used");
    QTest::newRow("existing folder") << QStringLiteral("existing") << true;
    QTest::newRow("missing folder") << QStringLiteral("missing") << false;
    QTest::newRow("a file") << QStringLiteral("file") << false;
    QTest::newRow("unset") << QString() << false;
}

void WorkingFolderTest::temporaryFolderFollowsTemp()
{
    QFETCH(QString, temp);
    QFETCH(bool, used);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("existing")));
    QFile file(dir.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    ScriptedPlatform platform;
    if (!temp.isEmpty())
        platform.environmentValues.insert(QStringLiteral("TEMP"), dir.filePath(temp));
    const QString expected = used ? dir.filePath(temp) : QDir::tempPath();
    QCOMPARE(temporaryFolder(platform), QDir::toNativeSeparators(QDir::cleanPath(expected)));
}

void WorkingFolderTest::privateFreshAndRemoved()
{
    QTemporaryDir shared;
    ScriptedPlatform platform;
    platform.environmentValues.insert(QStringLiteral("TEMP"), shared.path());

    QString firstPath;
    {
        WorkingFolder first(platform);
        WorkingFolder second(platform);
        firstPath = first.path();
        QCOMPARE(QFileInfo(first.path()).absolutePath(), shared.path());
        QVERIFY(first.path() != second.path());
        QVERIFY(!first.path().endsWith(u'/'));
        QCOMPARE(QFileInfo(first.path()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // Content, read-only files included, goes with the folder.
        QFile file(QDir(first.path()).filePath(QStringLiteral("image1.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
        second.remove();
        QVERIFY(!QFileInfo::exists(second.path()));
    }
    QVERIFY(!QFileInfo::exists(firstPath));
    QVERIFY(QDir(shared.path()).isEmpty());
}

void WorkingFolderTest::uncreatableFolderIsReported()
{
    // A folder nobody can create entries in, not even the administrator the tests may run as.
    const QString readOnly = QStringLiteral("/proc");
    if (!QFileInfo(readOnly).isDir())
        QSKIP("no /proc on this system");
    ScriptedPlatform platform;
    platform.environmentValues.insert(QStringLiteral("TEMP"), readOnly);
    try {
        WorkingFolder folder(platform);
        QFAIL("a working folder was made in /proc");
    } catch (const AppError &error) {
        QVERIFY2(error.description().startsWith(QStringLiteral("Cannot create a working folder in /proc: ")),
                 qPrintable(error.description()));
    }
}

QTEST_GUILESS_MAIN(WorkingFolderTest)
#include "tst_workingfolder.moc"
