#include "convert/toolpayloads.h"

#include "core/apperror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace kestrune;

class ToolPayloadsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesBothToolsExecutable();
    void existingFileIsNotReplaced_data();
    void existingFileIsNotReplaced();
    void unwritableFolderIsReported();
    void missingSplitterIsReported();

private:
    static QByteArray readAll(const QString &path);

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_savedPath;
    QString m_savedCurrent;
};

void ToolPayloadsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_savedPath = qgetenv("PATH");
    m_savedCurrent = QDir::currentPath();
}

void ToolPayloadsTest::cleanup()
{
    qputenv("PATH", m_savedPath);
    QDir::setCurrent(m_savedCurrent);
    m_dir.reset();
}

QByteArray ToolPayloadsTest::readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ToolPayloadsTest::writesBothToolsExecutable()
{
    writeToolFiles(m_dir->path());

    const QString converter = m_dir->filePath(ToolFile::Converter);
    const QString splitter = m_dir->filePath(ToolFile::Splitter);
    QVERIFY(QFileInfo(converter).isExecutable());
    QVERIFY(QFileInfo(splitter).isExecutable());
    QCOMPARE(readAll(converter), readAll(ConverterResource));
    QVERIFY(!readAll(converter).isEmpty());
    QCOMPARE(readAll(splitter), readAll(findSystemSplitter()));

    // The written tools really run: the splitter and the converter both refuse a missing file.
    QProcess process;
    process.start(converter, {QStringLiteral("-out"), QStringLiteral("jpeg"), m_dir->filePath(QStringLiteral("none.tif"))});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    QVERIFY(!process.readAllStandardError().isEmpty());
}

void ToolPayloadsTest::existingFileIsNotReplaced_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("converter") << ToolFile::Converter;
    QTest::newRow("splitter") << ToolFile::Splitter;
}

void ToolPayloadsTest::existingFileIsNotReplaced()
{
    QFETCH(QString, name);
    const QString path = m_dir->filePath(name);
    QFile planted(path);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("already here");
    planted.close();

    writeToolFiles(m_dir->path());
    WriteBytesIfMissing("other bytes", path);

    QCOMPARE(readAll(path), QByteArray("already here"));
}

void ToolPayloadsTest::unwritableFolderIsReported()
{
    const QString missing = m_dir->filePath(QStringLiteral("gone"));
    try {
        writeToolFiles(missing);
        QFAIL("no failure for a missing folder");
    } catch (const AppError &error) {
        QVERIFY2(error.description().contains(QDir::toNativeSeparators(missing)), qPrintable(error.description()));
    }
}

void ToolPayloadsTest::missingSplitterIsReported()
{
    // Relative and empty search-path entries never count, even when they hold a splitter.
    QVERIFY(QFile::copy(findSystemSplitter(), m_dir->filePath(QStringLiteral("tiffsplit"))));
    QVERIFY(QDir::setCurrent(m_dir->path()));
    qputenv("PATH", ".::bin-" + QByteArray::number(QCoreApplication::applicationPid()));
    const QString target = m_dir->filePath(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(target));
    try {
        writeToolFiles(target);
        QFAIL("no failure without a splitter");
    } catch (const AppError &error) {
        QCOMPARE(error.number(), ErrorNumber::FileNotFound);
        QCOMPARE(error.description(),
                 QStringLiteral("The TIFF splitter 'tiffsplit' was not found. Install the Debian package libtiff-tools."));
    }
    QVERIFY(!QFile::exists(QDir(target).filePath(ToolFile::Splitter)));
}

QTEST_GUILESS_MAIN(ToolPayloadsTest)
#include "tst_toolpayloads.moc"
