#include "util/filecopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestrune;

class FileCopyTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void workFileCopy_data();
    void workFileCopy();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void write(const QString &name, const QByteArray &content);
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
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("copied");
    QTest::addColumn<QByteArray>("destinationAfter");
    // "big.tif" spans several of the copy's chunks; "out/old.tif" holds "old".
    QTest::newRow("copy") << "a.tif" << "out/b.tif" << true << QByteArray("new");
    QTest::newRow("several chunks") << "big.tif" << "out/b.tif" << true << bigContent();
    QTest::newRow("empty file") << "empty.tif" << "out/b.tif" << true << QByteArray();
    QTest::newRow("existing destination is kept") << "a.tif" << "out/old.tif" << false << QByteArray("old");
    QTest::newRow("missing source") << "none.tif" << "out/b.tif" << false << QByteArray("<missing>");
    QTest::newRow("missing folder") << "a.tif" << "gone/b.tif" << false << QByteArray("<missing>");
}

void FileCopyTest::workFileCopy()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(bool, copied);
    QFETCH(QByteArray, destinationAfter);
    write(QStringLiteral("a.tif"), "new");
    write(QStringLiteral("big.tif"), bigContent());
    write(QStringLiteral("empty.tif"), {});
    write(QStringLiteral("out/old.tif"), "old");

    QString error;
    QCOMPARE(copyWorkFile(path(source), path(destination), &error), copied);
    QCOMPARE(error.isEmpty(), copied);
    QCOMPARE(read(destination), destinationAfter);
}

QByteArray FileCopyTest::bigContent()
{
    QByteArray content;
    for (int i = 0; content.size() < 3 * 1024 * 1024 + 17; ++i)
        content.append(QByteArray::number(i)).append(' ');
    return content;
}

QTEST_GUILESS_MAIN(FileCopyTest)
#include "tst_filecopy.moc"
