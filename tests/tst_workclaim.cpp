/*
 * Tests the claims on unfinished work: WorkFolderClaim makes a fresh private folder and
 * PartialFileClaim reserves a hidden partial-file name, each marked by a lock, and both take their
 * work with them when destroyed. removeAbandonedWork(folder) must delete only claimed work whose
 * lock names a dead process, including partial files that a working folder recorded elsewhere, and
 * must keep live work and every look-alike. To leave work as a killed run does, one test starts
 * this same program with OwnerOption; that child builds the work, prints ready and waits to be
 * killed, and main tells the two roles apart by its arguments.
 */
#include "util/workclaim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace kestrune;

namespace {

// The argument that makes main run ownWorkUntilKilled instead of the tests; the parent passes it
// followed by the work folder and the documents folder.
const char OwnerOption[] = "--own-work-in";

QStringList folderEntries(const QString &path)
{
    // Hidden and System are included so dot-named partial files and locks are listed too; sorting
    // by name makes whole-list comparisons stable.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool writeFile(const QString &path, const QByteArray &data = "work")
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// The work a run and a save leave in the middle: a working folder with a page in it, and a
// partial document with the zip library's own temporary beside it. Returns their paths.
QStringList makeWork(const QString &folder, std::unique_ptr<WorkFolderClaim> &workFolder, std::unique_ptr<PartialFileClaim> &partial)
{
    QString error;
    workFolder = WorkFolderClaim::make(folder, QStringLiteral("run"), &error);
    partial = PartialFileClaim::make(folder, QStringLiteral("convert_result.doc"), &error);
    // Either claim failing gives an empty list, which callers treat as failure.
    if (!workFolder || !partial)
        return {};
    writeFile(workFolder->path() + QStringLiteral("/image1.jpg"));
    writeFile(partial->path());
    // A sibling with an extra suffix after the partial name; the killed-owner test expects it to
    // be removed along with the partial file.
    writeFile(partial->path() + QStringLiteral(".Ab12Cd"));
    return {workFolder->path(), partial->path()};
}

// A lock file as a process writes it, naming a process id that no process has.
bool writeDeadLock(const QString &path)
{
    return writeFile(path, "2147483646\nkestrune\n\n\n");
}

// The child process of abandonedWorkOfAKilledOwnerIsRemoved(): owns work in a folder, and a partial
// document in a folder of documents that its working folder records, until it is killed.
int ownWorkUntilKilled(const QString &folder, const QString &documents)
{
    std::unique_ptr<WorkFolderClaim> workFolder;
    std::unique_ptr<PartialFileClaim> partial;
    // This child's claims are never released: the kill stops their destructors, which is the
    // abandoned state the parent then cleans up.
    const QStringList paths = makeWork(folder, workFolder, partial);
    if (paths.isEmpty())
        return 1;
    QString error;
    const std::unique_ptr<PartialFileClaim> document = PartialFileClaim::make(documents, QStringLiteral("a.doc"), &error);
    if (!document || !writeFile(document->path()))
        return 1;
    // Records the documents folder in the working folder, so that cleanup after this process dies
    // also looks there for partial files.
    workFolder->recordPartialFilesIn(documents);
    // Emptying the working folder keeps the record.
    workFolder->removeContent();
    // The handshake: the parent counts entries only after this line, when all the work exists.
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line); // the parent kills this process before it writes anything
    return 0;
}

} // namespace

class WorkClaimTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void claimedNamesAreFreshAndGoWithTheClaim();
    void abandonedWorkOfAKilledOwnerIsRemoved();
    void liveOwnersWorkIsKept();
    void foreignEntriesAreKept_data();
    void foreignEntriesAreKept();
    void longNamesStillMakeAPartialFile();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void WorkClaimTest::init()
{
    // Each test function gets a new empty folder; assigning the new pointer destroys the previous
    // test's folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void WorkClaimTest::claimedNamesAreFreshAndGoWithTheClaim()
{
    QString error;
    auto first = WorkFolderClaim::make(m_dir->path(), QStringLiteral("run"), &error);
    // The same prefix twice must still give two distinct paths.
    auto second = WorkFolderClaim::make(m_dir->path(), QStringLiteral("run"), &error);
    auto partial = PartialFileClaim::make(m_dir->path(), QStringLiteral("scan.doc"), &error);
    QVERIFY2(first && second && partial, qPrintable(error));
    QVERIFY(first->path() != second->path());
    QVERIFY(QFileInfo(first->path()).isDir());
    // The name is kestrune-, the prefix, a dash and six letters or digits, the form
    // removeAbandonedWork later matches.
    QVERIFY2(QFileInfo(first->path()).fileName().contains(QRegularExpression(QStringLiteral("^kestrune-run-[A-Za-z0-9]{6}$"))),
             qPrintable(first->path()));
    // Neither group nor others may read or write the folder.
    QCOMPARE(QFileInfo(first->path()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
             QFileDevice::Permissions());
    const QString partialName = QFileInfo(partial->path()).fileName();
    QVERIFY2(partialName.contains(QRegularExpression(QStringLiteral("^\\.scan\\.doc\\.kestrune-[A-Za-z0-9]{6}$"))),
             qPrintable(partialName));
    QVERIFY(!QFileInfo::exists(partial->path())); // the name only; the writer makes the file
    // A partial claim holds its lock beside the name from the start, before any data exists.
    QVERIFY(QFileInfo::exists(partial->path() + QStringLiteral(".lock")));

    // A read-only file in the folder and the written partial file go with their claims.
    const QString page = first->path() + QStringLiteral("/image1.jpg");
    QVERIFY(writeFile(page));
    // The page is made read-only so the test proves that removing the folder does not depend on
    // write permission on its files.
    QVERIFY(QFile::setPermissions(page, QFileDevice::ReadOwner));
    QVERIFY(writeFile(partial->path()));
    first.reset();
    partial.reset();
    // Releasing the first folder and the partial claim leaves only the second folder: the page,
    // the partial file and its lock are all gone.
    QCOMPARE(folderEntries(m_dir->path()), QStringList{QFileInfo(second->path()).fileName()});
    second.reset();
    QCOMPARE(folderEntries(m_dir->path()), QStringList());
}

void WorkClaimTest::abandonedWorkOfAKilledOwnerIsRemoved()
{
    QTemporaryDir documents;
    QVERIFY(writeFile(documents.filePath(QStringLiteral("a.doc")), "an earlier document"));
    QProcess owner;
    // Runs this test program again as the owner child, with the two folders it should fill.
    owner.start(QCoreApplication::applicationFilePath(), {QLatin1String(OwnerOption), m_dir->path(), documents.path()});
    QVERIFY2(owner.waitForStarted(), qPrintable(owner.errorString()));
    // Blocks up to 60 seconds until the child prints its ready line.
    QVERIFY(owner.waitForReadyRead(60000));
    QCOMPARE(owner.readLine().trimmed(), QByteArray("ready"));
    QCOMPARE(folderEntries(m_dir->path()).size(), 4); // folder, partial, its zip temporary, its lock
    QCOMPARE(folderEntries(documents.path()).size(), 3); // the earlier document, the partial one, its lock

    owner.kill(); // as kill -9: nothing of the owner's own clean-up runs
    QVERIFY(owner.waitForFinished(60000));
    // A crash exit confirms the child was killed, not left to return.
    QCOMPARE(owner.exitStatus(), QProcess::CrashExit);
    // Killing removes nothing; the work stays until removeAbandonedWork runs.
    QCOMPARE(folderEntries(m_dir->path()).size(), 4);

    // A lock naming a process that no longer exists counts the same.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("kestrune-document-Zz99Zz")));
    // A hand-made folder in the claimed-folder pattern with a dead lock and a page, not made by
    // any claim.
    QVERIFY(writeDeadLock(m_dir->filePath(QStringLiteral("kestrune-document-Zz99Zz/.kestrune.lock"))));
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("kestrune-document-Zz99Zz/image1.png"))));

    // Deletes the dead child's folder, partial file, sibling and lock, and the hand-made folder,
    // then follows the child's record into the documents folder.
    removeAbandonedWork(m_dir->path());
    QCOMPARE(folderEntries(m_dir->path()), QStringList());
    // The partial document the dead run left where it saved goes too; the earlier document stays.
    QCOMPARE(folderEntries(documents.path()), QStringList{QStringLiteral("a.doc")});
    QFile earlier(documents.filePath(QStringLiteral("a.doc")));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("an earlier document"));
}

void WorkClaimTest::liveOwnersWorkIsKept()
{
    std::unique_ptr<WorkFolderClaim> workFolder;
    std::unique_ptr<PartialFileClaim> partial;
    const QStringList paths = makeWork(m_dir->path(), workFolder, partial);
    QCOMPARE(paths.size(), 2);
    const QStringList before = folderEntries(m_dir->path());

    // This process owns both claims and is alive, so every entry must survive.
    removeAbandonedWork(m_dir->path());
    QCOMPARE(folderEntries(m_dir->path()), before);
    QVERIFY(QFileInfo::exists(paths[0] + QStringLiteral("/image1.jpg")));
    QVERIFY(QFileInfo::exists(paths[1]));
}

void WorkClaimTest::foreignEntriesAreKept_data()
{
    QTest::addColumn<QString>("kind");
    // Each row builds one entry that resembles claimed work but must survive a cleanup.
    QTest::newRow("folder named like ours without a lock") << QStringLiteral("unlocked folder");
    QTest::newRow("partial file named like ours without a lock") << QStringLiteral("unlocked partial");
    QTest::newRow("lock that is no lock of ours") << QStringLiteral("foreign lock");
    QTest::newRow("dead owner's lock on a name outside the pattern") << QStringLiteral("outside pattern");
    QTest::newRow("link named like a folder of ours") << QStringLiteral("link");
    QTest::newRow("another user's abandoned folder") << QStringLiteral("other user");
}

void WorkClaimTest::foreignEntriesAreKept()
{
    QFETCH(QString, kind);
    const QDir dir(m_dir->path());
    QTemporaryDir elsewhere;
    QVERIFY(writeFile(elsewhere.filePath(QStringLiteral("precious.txt"))));

    if (kind == u"unlocked folder") {
        QVERIFY(dir.mkdir(QStringLiteral("kestrune-run-Ab12Cd")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("kestrune-run-Ab12Cd/keep"))));
    } else if (kind == u"unlocked partial") {
        QVERIFY(writeFile(dir.filePath(QStringLiteral(".scan.doc.kestrune-Ab12Cd"))));
    } else if (kind == u"foreign lock") {
        QVERIFY(writeFile(dir.filePath(QStringLiteral(".scan.doc.kestrune-Ab12Cd"))));
        // The lock file is there but its content is not in the lock format, so it cannot name a
        // dead owner.
        QVERIFY(writeFile(dir.filePath(QStringLiteral(".scan.doc.kestrune-Ab12Cd.lock")), "not a lock"));
    } else if (kind == u"outside pattern") {
        // The suffix has seven characters and the folder below lacks the prefix part, so neither
        // name fits the patterns even though both locks name a dead process.
        QVERIFY(writeFile(dir.filePath(QStringLiteral(".scan.doc.kestrune-Ab12Cd9"))));
        QVERIFY(writeDeadLock(dir.filePath(QStringLiteral(".scan.doc.kestrune-Ab12Cd9.lock"))));
        QVERIFY(dir.mkdir(QStringLiteral("kestrune-Ab12Cd")));
        QVERIFY(writeDeadLock(dir.filePath(QStringLiteral("kestrune-Ab12Cd/.kestrune.lock"))));
    } else if (kind == u"link") {
        QVERIFY(writeDeadLock(elsewhere.filePath(QStringLiteral(".kestrune.lock"))));
        // A symbolic link named like a claimed folder, pointing at a folder holding a dead lock;
        // cleanup must not follow it into elsewhere.
        QVERIFY(QFile::link(elsewhere.path(), dir.filePath(QStringLiteral("kestrune-run-Ab12Cd"))));
    } else if (kind == u"other user") {
#ifdef Q_OS_UNIX
        // Giving a file to another user needs root, so other users skip this row.
        if (::geteuid() != 0)
            QSKIP("only the administrator can give a file to another user");
        QVERIFY(dir.mkdir(QStringLiteral("kestrune-run-Ab12Cd")));
        QVERIFY(writeDeadLock(dir.filePath(QStringLiteral("kestrune-run-Ab12Cd/.kestrune.lock"))));
        const QByteArray folder = QFile::encodeName(dir.filePath(QStringLiteral("kestrune-run-Ab12Cd")));
        const QByteArray lock = folder + "/.kestrune.lock";
        QCOMPARE(::chown(lock.constData(), 65534, 65534), 0);
        QCOMPARE(::chown(folder.constData(), 65534, 65534), 0);
#else
        QSKIP("owner ids are POSIX");
#endif
    }
    const QStringList before = folderEntries(dir.path());
    // Lists the inside of the claimed-looking folder, or through the link, or nothing when there
    // is none, so that partial deletions inside are caught too.
    const QStringList lockedBefore = folderEntries(dir.filePath(QStringLiteral("kestrune-run-Ab12Cd")));

    removeAbandonedWork(dir.path());
    QCOMPARE(folderEntries(dir.path()), before);
    QCOMPARE(folderEntries(dir.filePath(QStringLiteral("kestrune-run-Ab12Cd"))), lockedBefore);
    // Guards the link row: a cleanup that followed the link would delete this file.
    QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("precious.txt"))));
}

void WorkClaimTest::longNamesStillMakeAPartialFile()
{
    // A document name near the file system's limit still leaves room for the partial file's marks.
    const QString name = QString(120, QChar(0x00E9)) + QStringLiteral(".doc"); // 244 bytes in UTF-8
    QString error;
    auto partial = PartialFileClaim::make(m_dir->path(), name, &error);
    QVERIFY2(partial, qPrintable(error));
    QVERIFY(writeFile(partial->path()));
    // Renaming moves the partial file to its final name, so releasing the claim then leaves the
    // document and removes only the lock.
    QVERIFY(QFile::rename(partial->path(), m_dir->filePath(name)));
    partial.reset();
    QCOMPARE(folderEntries(m_dir->path()), QStringList{name});
}

int main(int argc, char *argv[])
{
    // Four arguments: the program, OwnerOption, the work folder and the documents folder.
    if (argc == 4 && qstrcmp(argv[1], OwnerOption) == 0) {
        QCoreApplication app(argc, argv);
        return ownWorkUntilKilled(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    // The parent's applicationFilePath in the killed-owner test comes from the application object
    // made just above.
    WorkClaimTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_workclaim.moc"
