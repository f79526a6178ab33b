/*
 * Checks writeToolFiles, which writes the converter and the text converter from their resources
 * into a folder as executable files. A file already present under a tool's name is kept, as
 * writeBytesIfMissing also keeps it, and a missing folder raises an AppError whose description
 * names the folder in native separators. init gives each test a fresh temporary folder, which
 * cleanup removes.
 */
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

    void writesTheConverterExecutable();
    void existingFileIsNotReplaced();
    void unwritableFolderIsReported();

private:
    static QByteArray readAll(const QString &path);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void ToolPayloadsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void ToolPayloadsTest::cleanup()
{
    m_dir.reset();
}

QByteArray ToolPayloadsTest::readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ToolPayloadsTest::writesTheConverterExecutable()
{
    writeToolFiles(m_dir->path());

    const QString converter = m_dir->filePath(ToolFile::Converter);
    // Each written file must be executable and byte for byte its resource; the non-empty check
    // matters because readAll returns an empty array on failure, so two unreadable files would
    // otherwise compare equal.
    for (const auto &[name, resource] : {std::pair(ToolFile::Converter, ConverterResource),
                                         std::pair(ToolFile::TextConverter, TextConverterResource)}) {
        QVERIFY(QFileInfo(m_dir->filePath(name)).isExecutable());
        QCOMPARE(readAll(m_dir->filePath(name)), readAll(resource));
        QVERIFY(!readAll(resource).isEmpty());
    }
    // Nothing but the converters: pages are read where they lie, no splitter is needed.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name),
             (QStringList{ToolFile::Converter, ToolFile::TextConverter}));

    // The written converter really runs: it refuses a missing file.
    QProcess process;
    // A missing input must give a normal exit with a non-zero code and some standard error, which
    // shows the written bytes form a working program.
    process.start(converter, {QStringLiteral("-out"), QStringLiteral("jpeg"), m_dir->filePath(QStringLiteral("none.tif"))});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    QVERIFY(!process.readAllStandardError().isEmpty());
}

void ToolPayloadsTest::existingFileIsNotReplaced()
{
    const QString path = m_dir->filePath(ToolFile::Converter);
    QFile planted(path);
    QVERIFY(planted.open(QIODevice::WriteOnly));
    planted.write("already here");
    planted.close();

    // Both the folder writer and the single-file writer meet the planted file, and neither may
    // overwrite it.
    writeToolFiles(m_dir->path());
    writeBytesIfMissing("other bytes", path);

    QCOMPARE(readAll(path), QByteArray("already here"));
}

void ToolPayloadsTest::unwritableFolderIsReported()
{
    const QString missing = m_dir->filePath(QStringLiteral("gone"));
    try {
        // The folder does not exist, so this call must throw; reaching QFAIL means no exception
        // came.
        writeToolFiles(missing);
        QFAIL("no failure for a missing folder");
    } catch (const AppError &error) {
        QVERIFY2(error.description().contains(QDir::toNativeSeparators(missing)), qPrintable(error.description()));
    }
}

QTEST_GUILESS_MAIN(ToolPayloadsTest)
#include "tst_toolpayloads.moc"
