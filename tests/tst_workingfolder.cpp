/*
 * Tests WorkingFolder, which picks the first usable folder among its candidates, TEMP from the
 * platform's environment, then TMPDIR, then /tmp, and makes a fresh private working folder there.
 * Each candidate passed over is reported with its reason (missing, not a folder, refused, on a
 * disk mounted noexec or too small for the converter) through passedOver(); when none serves, the
 * constructor throws an AppError naming them all. remove() or destruction deletes the folder and
 * its content, and construction first removes abandoned working folders whose lock names a dead
 * process. SmallMount provides the noexec and small disks, and tests skip when it cannot mount.
 */
#include "fixtures/fileaccessoverride.h"
#include "fixtures/smallmount.h"

#include "convert/workingfolder.h"

#include "core/apperror.h"
#include "fixtures/scriptedplatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace kestrune;

class WorkingFolderTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void madeInTheFirstUsableTemporaryFolder_data();
    void madeInTheFirstUsableTemporaryFolder();
    void privateFreshAndRemoved();
    void uncreatableFolderIsReported();
    void noUsableFolderIsReportedOnceAndNothingWritten();
    void noFolderThatCanRunTheConverterIsReportedOnce();
    void abandonedWorkingFoldersAreRemovedFirst();

private:
    // Read once when the test object is built, so cleanup can restore TMPDIR after each test
    // function that overwrote it.
    QByteArray m_savedTmpDir = qgetenv("TMPDIR");
};

void WorkingFolderTest::cleanup()
{
    qputenv("TMPDIR", m_savedTmpDir);
}

void WorkingFolderTest::madeInTheFirstUsableTemporaryFolder_data()
{
    QTest::addColumn<QString>("temp");   // TEMP: a name below, or unset when empty
    QTest::addColumn<QString>("tmpdir"); // TMPDIR, the platform's temporary folder
    QTest::addColumn<QString>("used");   // where the working folder goes; "/tmp": the system's
    QTest::addColumn<QString>("passed"); // how the folders passed over are told, the base folder as "B"

    // In each row, TEMP is tried before TMPDIR and both before /tmp; the passed column lists the
    // folders skipped on the way.
    QTest::newRow("TEMP an existing folder") << "existing" << "platform" << "existing" << "";
    QTest::newRow("TEMP a missing folder") << "missing" << "platform" << "platform" << "B/missing (no such folder)";
    QTest::newRow("TEMP a file") << "file" << "platform" << "platform" << "B/file (not a folder)";
    QTest::newRow("TEMP a read-only folder") << "read-only" << "platform" << "platform"
                                             << "B/read-only (Permission denied)";
    QTest::newRow("TEMP unset") << "" << "platform" << "platform" << "";
    // Both variables fail, so the system folder is used; TMPDIR's missing folder is not expected
    // in the text's start.
    QTest::newRow("TEMP and TMPDIR missing folders") << "missing" << "missing" << "/tmp"
                                                     << "B/missing (no such folder)";
    QTest::newRow("TEMP a file, TMPDIR read-only") << "file" << "read-only" << "/tmp"
                                                   << "B/file (not a folder); B/read-only (Permission denied)";
    QTest::newRow("TEMP unset, TMPDIR a file") << "" << "file" << "/tmp" << "B/file (not a folder)";
    // The converter is written out and run from the working folder of a program run from its build
    // folder, as these tests are: a disk that cannot run it, or has no room for it, cannot serve.
    QTest::newRow("TEMP on a disk that cannot run programs")
        << "noexec" << "platform" << "platform" << "B/noexec (programs cannot run there: its disk is mounted noexec)";
    // The message after "needs " depends on the converter's size, so it is checked only as a
    // prefix.
    QTest::newRow("TEMP on a disk too small for the converter") << "small" << "platform" << "platform"
                                                                << "B/small (0.52 MB free, the image converter needs ";
}

void WorkingFolderTest::madeInTheFirstUsableTemporaryFolder()
{
    QFETCH(QString, temp);
    QFETCH(QString, tmpdir);
    QFETCH(QString, used);
    QFETCH(QString, passed);
    // Rows falling back to /tmp cannot pass on a system without it.
    if (used == u"/tmp" && !QFileInfo(used).isDir())
        QSKIP("no /tmp on this system");
    QTemporaryDir dir;
    const QDir base(dir.path());
    // The folder named file is made below as a plain file, not here.
    for (const char *folder : {"existing", "platform", "read-only", "noexec", "small"})
        QVERIFY(base.mkdir(QLatin1String(folder)));
    std::optional<SmallMount> disk;
    if (temp == u"noexec")
        disk.emplace(base.filePath(temp), 64 << 20, SmallMount::NoExec);
    else if (temp == u"small")
        disk.emplace(base.filePath(temp), 512 << 10);
    if (disk && !disk->isMounted())
        QSKIP(disk->why());
    QFile file(base.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Owner read and execute but no write, so creating a folder inside is refused.
    QVERIFY(QFile::setPermissions(base.filePath(QStringLiteral("read-only")), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    ScriptedPlatform platform;
    if (!temp.isEmpty())
        platform.environmentValues.insert(QStringLiteral("TEMP"), base.filePath(temp));
    qputenv("TMPDIR", QFile::encodeName(base.filePath(tmpdir)));
    // The parent is expected in canonical form, so a temporary path through a symbolic link still
    // compares equal.
    const QString expected = used == u"/tmp" ? used : QDir(base.filePath(used)).canonicalPath();

    FileAccessOverrideDropped asOrdinaryUser;
    WorkingFolder folder(platform);
    QCOMPARE(QFileInfo(folder.path()).absolutePath(), QDir::toNativeSeparators(expected));
    QCOMPARE(folder.temporaryFolder(), QDir::toNativeSeparators(expected));
    QVERIFY(QFileInfo(folder.path()).isDir());
    const QString told = folder.passedOver().join(QStringLiteral("; "));
    // A row's text is compared as a prefix, after its B/ is replaced by the native base path.
    QVERIFY2(passed.isEmpty() ? told.isEmpty()
                              : told.startsWith(QString(passed).replace(QLatin1String("B/"), QDir::toNativeSeparators(dir.path() + u'/'))),
             qPrintable(told));
    // Only the chosen folder may have gained an entry; every folder passed over must still be
    // empty.
    for (const char *unused : {"existing", "platform", "read-only", "noexec", "small"}) {
        if (QLatin1String(unused) != used)
            QCOMPARE(QDir(base.filePath(QLatin1String(unused))).isEmpty(), true);
    }
    const QString path = folder.path();
    folder.remove();
    QVERIFY(!QFileInfo::exists(path));
}

void WorkingFolderTest::privateFreshAndRemoved()
{
    QTemporaryDir shared;
    ScriptedPlatform platform;
    // Both folders below are made in this one shared folder.
    platform.environmentValues.insert(QStringLiteral("TEMP"), shared.path());

    QString firstPath;
    {
        WorkingFolder first(platform);
        WorkingFolder second(platform);
        firstPath = first.path();
        QCOMPARE(QFileInfo(first.path()).absolutePath(), shared.path());
        QVERIFY(first.path() != second.path());
        QVERIFY(!first.path().endsWith(u'/'));
        // The user bits depend on who runs the test, so they are masked off; the rest must be
        // exactly owner read, write and execute, with nothing for group or others.
        QCOMPARE(QFileInfo(first.path()).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // Content, read-only files included, goes with the folder.
        QFile file(QDir(first.path()).filePath(QStringLiteral("image1.jpg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
        // Removes the second folder explicitly while the first is left to its destructor.
        second.remove();
        QVERIFY(!QFileInfo::exists(second.path()));
    }
    QVERIFY(!QFileInfo::exists(firstPath));
    // Both ways of removal leave the shared folder empty.
    QVERIFY(QDir(shared.path()).isEmpty());
}

void WorkingFolderTest::uncreatableFolderIsReported()
{
    // A folder nobody can create entries in, not even the administrator the tests may run as.
    const QString readOnly = QStringLiteral("/proc");
    if (!QFileInfo(readOnly).isDir())
        QSKIP("no /proc on this system");
    try {
        WorkingFolder folder(QStringList{readOnly});
        QFAIL("a working folder was made in /proc");
    } catch (const AppError &error) {
        // The reason after the colon comes from the system, so only the start is checked.
        QVERIFY2(error.description().startsWith(QStringLiteral("Cannot create a working folder in /proc: ")),
                 qPrintable(error.description()));
    }
}

void WorkingFolderTest::noUsableFolderIsReportedOnceAndNothingWritten()
{
    QTemporaryDir dir;
    const QDir base(dir.path());
    QVERIFY(base.mkdir(QStringLiteral("read-only")));
    QVERIFY(QFile::setPermissions(base.filePath(QStringLiteral("read-only")), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QFile file(base.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QStringList folders{base.filePath(QStringLiteral("missing")), base.filePath(QStringLiteral("file")),
                              base.filePath(QStringLiteral("read-only"))};

    FileAccessOverrideDropped asOrdinaryUser;
    try {
        WorkingFolder folder(folders);
        QFAIL("a working folder was made");
    } catch (const AppError &error) {
        QCOMPARE(error.number(), ErrorNumber::PathFileAccess);
        const QString native = QDir::toNativeSeparators(dir.path());
        // One error lists every candidate in order, each with its reason, joined by "; in".
        QCOMPARE(error.description(),
                 QStringLiteral("Cannot create a working folder in %1/missing: no such folder; in %1/file: not a folder; "
                                "in %1/read-only: Permission denied")
                     .arg(native));
    }
    // No candidate was created or written: the missing folder still does not exist and the
    // read-only one stays empty.
    QCOMPARE(base.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("file"), QStringLiteral("read-only")}));
    QVERIFY(QDir(base.filePath(QStringLiteral("read-only"))).isEmpty());
}

void WorkingFolderTest::noFolderThatCanRunTheConverterIsReportedOnce()
{
    QTemporaryDir dir;
    const QDir base(dir.path());
    QVERIFY(base.mkdir(QStringLiteral("noexec")));
    QVERIFY(base.mkdir(QStringLiteral("small")));
    const SmallMount noexec(base.filePath(QStringLiteral("noexec")), 64 << 20, SmallMount::NoExec);
    const SmallMount small(base.filePath(QStringLiteral("small")), 512 << 10);
    if (!noexec.isMounted() || !small.isMounted())
        QSKIP(noexec.why());

    try {
        WorkingFolder folder(QStringList{base.filePath(QStringLiteral("noexec")), base.filePath(QStringLiteral("small"))});
        QFAIL("a working folder was made");
    } catch (const AppError &error) {
        const QString native = QDir::toNativeSeparators(dir.path());
        const QString expected = QStringLiteral("Cannot create a working folder in %1/noexec: programs cannot run there: "
                                                "its disk is mounted noexec; in %1/small: 0.52 MB free, the image "
                                                "converter needs ")
                                     .arg(native);
        // Both disks are named in one error; the text after "needs " is left unchecked.
        QVERIFY2(error.description().startsWith(expected), qPrintable(error.description()));
    }
    QVERIFY(QDir(base.filePath(QStringLiteral("noexec"))).isEmpty());
    QVERIFY(QDir(base.filePath(QStringLiteral("small"))).isEmpty());
}

void WorkingFolderTest::abandonedWorkingFoldersAreRemovedFirst()
{
    // A working folder whose lock names a process that no longer exists, as a killed run leaves it.
    QTemporaryDir shared;
    const QDir base(shared.path());
    QVERIFY(base.mkdir(QStringLiteral("kestrune-run-Ab12Cd")));
    QFile lock(base.filePath(QStringLiteral("kestrune-run-Ab12Cd/.kestrune.lock")));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    // The lock in the format a run writes, naming a process id that no process has.
    lock.write("2147483646\nkestrune\n\n\n");
    lock.close();
    QFile page(base.filePath(QStringLiteral("kestrune-run-Ab12Cd/image1.jpg")));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.close();

    // Building the working folder removes the abandoned one before making its own, so only the new
    // folder is left.
    WorkingFolder folder(QStringList{shared.path()});
    QCOMPARE(base.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(folder.path()).fileName()});
}

QTEST_GUILESS_MAIN(WorkingFolderTest)
#include "tst_workingfolder.moc"
