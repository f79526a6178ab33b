#include "convert/fileconversion.h"
#include "tifffixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kestrune;

// The conversion of one file as a sequence of tool runs, with the tools' results played by the
// test: which run comes next, with which arguments, and what becomes of each page.
class FileConversionTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void splitPageNames_data();
    void splitPageNames();
    void pagesTheSplitterLeftOutAreReadFromTheCopy_data();
    void pagesTheSplitterLeftOutAreReadFromTheCopy();
    void aPageThatNothingReadsFails();
    void onePageNeedsNoSplit();
    void unreadableFileHasNoPages();
    void aFileThatCannotBeCopiedMissesAllItsPages();

private:
    QString folder() const { return m_dir->filePath(QStringLiteral("file1")); }
    QString source(int pages);
    static void touch(const QString &path);
    static QString outputOf(const ToolTask &task, const QString &extension);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void FileConversionTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("file1")));
}

QString FileConversionTest::source(int pages)
{
    const QString path = m_dir->filePath(QStringLiteral("source.tif"));
    if (!fixture::writeGrayTiff(path, QList<QSize>(pages, QSize(8, 8))))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void FileConversionTest::touch(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
}

// Where the converter of a task writes: its input with the extension replaced.
QString FileConversionTest::outputOf(const ToolTask &task, const QString &extension)
{
    const QString input = task.arguments.last();
    return input.left(input.lastIndexOf(QLatin1Char('.'))) + extension;
}

void FileConversionTest::splitPageNames_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 1 << "marrowfenaaa.tif";
    QTest::newRow("second") << 2 << "marrowfenaab.tif";
    QTest::newRow("after z") << 27 << "marrowfenaba.tif";
    QTest::newRow("after zz") << 677 << "marrowfenbaa.tif";
    QTest::newRow("the splitter's last name") << 17576 << "marrowfenzzz.tif";
}

void FileConversionTest::splitPageNames()
{
    QFETCH(int, page);
    QFETCH(QString, name);
    QCOMPARE(splitPageName(page), name);
}

void FileConversionTest::pagesTheSplitterLeftOutAreReadFromTheCopy_data()
{
    QTest::addColumn<BilevelFormat>("bilevel");
    QTest::addColumn<QString>("written");
    QTest::newRow("jpeg") << BilevelFormat::Jpeg << ".jpg";
    QTest::newRow("png: 1-bit pages come out as PNG") << BilevelFormat::Png << ".png";
}

void FileConversionTest::pagesTheSplitterLeftOutAreReadFromTheCopy()
{
    QFETCH(BilevelFormat, bilevel);
    QFETCH(QString, written);
    FileConversion file(source(3), m_dir->path(), folder(), bilevel);
    file.prepare();
    QCOMPARE(file.pagesInFile(), 3);
    const QString copy = folder() + QStringLiteral("/input.tif");
    QVERIFY(QFile::exists(copy));

    const std::optional<ToolTask> split = file.nextTask(3);
    QVERIFY(split && split->kind == ToolTask::Kind::Split);
    QCOMPARE(split->arguments, (QStringList{copy, QStringLiteral("marrowfen")}));
    QVERIFY(!file.nextTask(3));
    // The splitter stopped after two pages and failed.
    touch(folder() + QStringLiteral("/marrowfenaaa.tif"));
    touch(folder() + QStringLiteral("/marrowfenaab.tif"));
    file.taskEnded(*split, false);

    const QStringList bilevelArguments = bilevel == BilevelFormat::Png ? QStringList{"-bilevel", "png"} : QStringList{};
    QList<ToolTask> tasks;
    while (const std::optional<ToolTask> task = file.nextTask(3))
        tasks << *task;
    QCOMPARE(tasks.size(), 3);
    QCOMPARE(tasks.at(0).arguments, bilevelArguments + QStringList({"-out", "jpeg", folder() + "/marrowfenaaa.tif"}));
    QCOMPARE(tasks.at(1).arguments, bilevelArguments + QStringList({"-out", "jpeg", folder() + "/marrowfenaab.tif"}));
    QCOMPARE(tasks.at(2).kind, ToolTask::Kind::ConvertFromCopy);
    QCOMPARE(tasks.at(2).arguments, QStringList({"-page", "3"}) + bilevelArguments + QStringList({"-out", "jpeg", copy}));

    // Finished out of order, as tools running side by side do.
    for (int i : {2, 0, 1}) {
        touch(outputOf(tasks.at(i), written));
        file.taskEnded(tasks.at(i), true);
        QCOMPARE(file.status(tasks.at(i).page), FileConversion::PageStatus::Ready);
        QCOMPARE(file.image(tasks.at(i).page), folder() + QStringLiteral("/image%1%2").arg(tasks.at(i).page).arg(written));
        QVERIFY(QFile::exists(file.image(tasks.at(i).page)));
    }
    QVERIFY(file.finished());
    // Nothing of the tools' is left once every page is done: only the pictures.
    QCOMPARE(QDir(folder()).entryList(QDir::Files, QDir::Name),
             (QStringList{"image1" + written, "image2" + written, "image3" + written}));
    file.removeImage(2);
    QVERIFY(!QFile::exists(folder() + "/image2" + written));
    file.removeFiles();
    QVERIFY(!QFileInfo::exists(folder()));
}

void FileConversionTest::aPageThatNothingReadsFails()
{
    FileConversion file(source(2), m_dir->path(), folder(), BilevelFormat::Jpeg);
    file.prepare();
    const ToolTask split = *file.nextTask(2);
    touch(folder() + QStringLiteral("/marrowfenaaa.tif"));
    touch(folder() + QStringLiteral("/marrowfenaab.tif"));
    file.taskEnded(split, true);

    const ToolTask first = *file.nextTask(2);
    const ToolTask second = *file.nextTask(2);
    file.taskEnded(first, false);
    // The working copy stays while a page may still need it, and is read once for page 1.
    QVERIFY(QFile::exists(folder() + QStringLiteral("/input.tif")));
    const ToolTask again = *file.nextTask(2);
    QCOMPARE(again.kind, ToolTask::Kind::ConvertFromCopy);
    QCOMPARE(again.page, 1);
    file.taskEnded(again, false);
    QCOMPARE(file.status(1), FileConversion::PageStatus::Failed);
    QVERIFY(!file.nextTask(2));
    // A tool that said it succeeded but wrote nothing has not converted its page either.
    file.taskEnded(second, true);
    QCOMPARE(file.status(2), FileConversion::PageStatus::Waiting);
    const ToolTask fromCopy = *file.nextTask(2);
    touch(outputOf(fromCopy, QStringLiteral(".jpg")));
    file.taskEnded(fromCopy, true);
    QCOMPARE(file.status(2), FileConversion::PageStatus::Ready);
    QVERIFY(file.finished());
    QVERIFY(!QFile::exists(folder() + QStringLiteral("/input.tif")));
}

void FileConversionTest::onePageNeedsNoSplit()
{
    FileConversion file(source(1), m_dir->path(), folder(), BilevelFormat::Jpeg);
    file.prepare();
    const std::optional<ToolTask> task = file.nextTask(1);
    QVERIFY(task);
    QCOMPARE(task->kind, ToolTask::Kind::ConvertFromCopy);
    QCOMPARE(task->arguments, (QStringList{"-page", "1", "-out", "jpeg", folder() + "/input.tif"}));
}

void FileConversionTest::unreadableFileHasNoPages()
{
    const QString text = m_dir->filePath(QStringLiteral("text.tif"));
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    FileConversion conversion(text, m_dir->path(), folder(), BilevelFormat::Jpeg);
    conversion.prepare();
    QCOMPARE(conversion.pagesInFile(), 0);
    QVERIFY(conversion.finished());
    QVERIFY(!conversion.nextTask(10));
    QVERIFY(conversion.failures().isEmpty());
    QVERIFY(QDir(folder()).isEmpty());
}

// A full disk looks the same to the file: its copy fails. The failure names the file and the
// reason, and its pages count as missed rather than the file as having none.
void FileConversionTest::aFileThatCannotBeCopiedMissesAllItsPages()
{
    FileConversion conversion(source(3), m_dir->path(), m_dir->filePath(QStringLiteral("no-such-folder")), BilevelFormat::Jpeg);
    conversion.prepare();
    QVERIFY(conversion.copyFailed());
    QCOMPARE(conversion.pagesInFile(), 3);
    for (int page = 1; page <= 3; ++page)
        QCOMPARE(conversion.status(page), FileConversion::PageStatus::Failed);
    QVERIFY(conversion.finished());
    QVERIFY(!conversion.nextTask(3));
    QCOMPARE(conversion.failures().size(), 1);
    QCOMPARE(conversion.failures().first().line, 106);
    const QString description = conversion.failures().first().error.description();
    QVERIFY2(description.startsWith(QStringLiteral("Cannot copy ") + QDir::toNativeSeparators(source(3))
                                    + QStringLiteral(" into the working folder: ")),
             qPrintable(description));
}

QTEST_GUILESS_MAIN(FileConversionTest)
#include "tst_fileconversion.moc"
