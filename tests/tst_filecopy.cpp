/*
 * Checks copyWorkFile and shareWorkFile, two ways to put a file into a working folder. One table
 * runs every case through both functions and expects the same return value, the same presence of
 * an error text and the same destination content. Further tests show three things. Sharing on one
 * file system gives a second name for the same inode, and an unreadable source is refused by
 * sharing just as by copying. Onto a deliberately small mount a copy fails with the system's error
 * text and leaves nothing, while sharing leaves a symbolic link to the source.
 */
#include "fixtures/fileaccessoverride.h"
#include "fixtures/smallmount.h"
#include "util/filecopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace kestrune;

class FileCopyTest : public QObject
{
    Q_OBJECT

private slots:
    // Creates the out folder that most rows write into; the missing gone folder is never created.
    void init();
    // Dropping m_dir deletes the temporary tree after each test, before init makes the next one.
    void cleanup();

    void workFileCopy_data();
    void workFileCopy();
    void sharedFileIsTheSourceUnderAnotherName();
    void copyOntoAFullDiskSaysSo();
    void aFileTooLargeForTheDiskIsReadWhereItLies();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Paths are relative to the temporary root. QVERIFY in a void helper returns from the helper
    // only, though the failure is still recorded.
    void write(const QString &name, const QByteArray &content);
    // A file that cannot be opened reads as "<missing>", so a row can expect absence as content.
    QByteArray read(const QString &name) const;
    static QByteArray bigContent();

    std::unique_ptr<QTemporaryDir> m_dir;
};

void FileCopyTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("out")));
}

void FileCopyTest::cleanup()
{
    m_dir.reset();
}

void FileCopyTest::write(const QString &name, const QByteArray &content)
{
    QFile file(path(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray FileCopyTest::read(const QString &name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void FileCopyTest::workFileCopy_data()
{
    QTest::addColumn<bool>("share");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QByteArray>("destinationAfter");
    // Sharing a file for reading gives the same results as copying it.
    for (const bool share : {false, true}) {
        // Returns a pointer to the row after its share column, so each row below dereferences it
        // and streams the remaining columns.
        const auto row = [share](const char *name) {
            return &(QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(share ? "share" : "copy", name))) << share);
        };
        // "big.tif" spans several of the copy's chunks; "out/old.tif" holds "old".
        *row("copy") << "a.tif" << "out/b.tif" << true << QByteArray("new");
        *row("several chunks") << "big.tif" << "out/b.tif" << true << bigContent();
        *row("empty file") << "empty.tif" << "out/b.tif" << true << QByteArray();
        *row("existing destination is kept") << "a.tif" << "out/old.tif" << false << QByteArray("old");
        *row("missing source") << "none.tif" << "out/b.tif" << false << QByteArray("<missing>");
        *row("missing folder") << "a.tif" << "gone/b.tif" << false << QByteArray("<missing>");
    }
}

void FileCopyTest::workFileCopy()
{
    QFETCH(bool, share);
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(bool, copied);
    QFETCH(QByteArray, destinationAfter);
    write(QStringLiteral("a.tif"), "new");
    write(QStringLiteral("big.tif"), bigContent());
    write(QStringLiteral("empty.tif"), {});
    write(QStringLiteral("out/old.tif"), "old");

    QString error;
    // Picks the function under test from the row; both take the source, the destination and an
    // error out-parameter.
    QCOMPARE((share ? shareWorkFile : copyWorkFile)(path(source), path(destination), &error), copied);
    // The error text is set exactly when the call returns false.
    QCOMPARE(error.isEmpty(), copied);
    QCOMPARE(read(destination), destinationAfter);
}

void FileCopyTest::sharedFileIsTheSourceUnderAnotherName()
{
    write(QStringLiteral("a.tif"), "new");
    QString error;
    QVERIFY(shareWorkFile(path(QStringLiteral("a.tif")), path(QStringLiteral("out/b.tif")), &error));
    // On one file system no byte is copied: both names are one file.
    struct stat shared {}, source {};
    // stat() gives the inode numbers; equal numbers mean the two names are one file.
    QCOMPARE(::stat(QFile::encodeName(path(QStringLiteral("out/b.tif"))).constData(), &shared), 0);
    QCOMPARE(::stat(QFile::encodeName(path(QStringLiteral("a.tif"))).constData(), &source), 0);
    QCOMPARE(shared.st_ino, source.st_ino);
    // Removing the second name leaves the source and its content.
    QVERIFY(QFile::remove(path(QStringLiteral("out/b.tif"))));
    QCOMPARE(read(QStringLiteral("a.tif")), QByteArray("new"));

    // A file its user may not read is refused as a copy would be, though a link could be made.
    QVERIFY(QFile::setPermissions(path(QStringLiteral("a.tif")), QFileDevice::WriteOwner));
    FileAccessOverrideDropped asOrdinaryUser;
    QVERIFY(!shareWorkFile(path(QStringLiteral("a.tif")), path(QStringLiteral("out/b.tif")), &error));
    QVERIFY(!error.isEmpty());
    // Nothing is left at the destination after the refusal.
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("out/b.tif"))));
}

void FileCopyTest::copyOntoAFullDiskSaysSo()
{
    write(QStringLiteral("big.tif"), bigContent());
    QVERIFY(QDir(path(QStringLiteral("out"))).mkdir(QStringLiteral("small")));
    // Room for one and a half chunks of the copy: the second falls short part way.
    const SmallMount small(path(QStringLiteral("out/small")), 1536 * 1024);
    // Skips with SmallMount's own reason when the mount cannot be made here.
    if (!small.isMounted())
        QSKIP(small.why());

    // The write falls short without an error of Qt's own: the system's words say why.
    QString error;
    QVERIFY(!copyWorkFile(path(QStringLiteral("big.tif")), path(QStringLiteral("out/small/b.tif")), &error));
    // The error is the system's text for a full disk, with no prefix.
    QCOMPARE(error, QStringLiteral("No space left on device"));
    // The partly written copy is removed, leaving the mount empty.
    QCOMPARE(QDir(path(QStringLiteral("out/small"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void FileCopyTest::aFileTooLargeForTheDiskIsReadWhereItLies()
{
    write(QStringLiteral("big.tif"), bigContent());
    QVERIFY(QDir(path(QStringLiteral("out"))).mkdir(QStringLiteral("small")));
    const SmallMount small(path(QStringLiteral("out/small")), 1536 * 1024);
    if (!small.isMounted())
        QSKIP(small.why());

    QString error;
    QVERIFY2(shareWorkFile(path(QStringLiteral("big.tif")), path(QStringLiteral("out/small/b.tif")), &error),
             qPrintable(error));
    // The destination is a symbolic link whose target is the source's path, and it reads back the
    // same bytes.
    QCOMPARE(QFileInfo(path(QStringLiteral("out/small/b.tif"))).symLinkTarget(), path(QStringLiteral("big.tif")));
    QCOMPARE(read(QStringLiteral("out/small/b.tif")), bigContent());
    QVERIFY(QFile::remove(path(QStringLiteral("out/small/b.tif"))));
    // Deleting the link leaves the source whole.
    QCOMPARE(read(QStringLiteral("big.tif")), bigContent());
}

QByteArray FileCopyTest::bigContent()
{
    // Counts up in decimal until past 3 MiB plus 17 bytes, so a dropped or reordered chunk changes
    // the bytes compared.
    QByteArray content;
    for (int i = 0; content.size() < 3 * 1024 * 1024 + 17; ++i)
        content.append(QByteArray::number(i)).append(' ');
    return content;
}

QTEST_GUILESS_MAIN(FileCopyTest)
#include "tst_filecopy.moc"
