#include "convert/finalmessage.h"

#include <QtTest>

using namespace kestrune;

class FinalMessageTest : public QObject
{
    Q_OBJECT

private slots:
    void listsWhatWasMissed_data();
    void listsWhatWasMissed();
};

namespace {

FileOutcome file(const QString &path, int held, int placed)
{
    return FileOutcome{path, held, placed};
}

std::vector<FileOutcome> manyWithoutPages(int count)
{
    std::vector<FileOutcome> files;
    for (int i = 1; i <= count; ++i)
        files.push_back(file(QStringLiteral("/in/n%1.tif").arg(i), 0, 0));
    return files;
}

QString names(int from, int to)
{
    QString text;
    for (int i = from; i <= to; ++i)
        text += QStringLiteral("\n/in/n%1.tif").arg(i);
    return text;
}

} // namespace

void FinalMessageTest::listsWhatWasMissed_data()
{
    QTest::addColumn<std::vector<FileOutcome>>("files");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no files") << std::vector<FileOutcome>{} << "Done.";
    QTest::newRow("every page placed") << std::vector<FileOutcome>{file("/in/a.tif", 3, 3), file("/in/b.tif", 1, 1)}
                                       << "Done.";
    QTest::newRow("a file without pages, readable or not")
        << std::vector<FileOutcome>{file("/in/a.tif", 2, 2), file("/in/text.tif", 0, 0), file("/in/b.tif", 4, 0)}
        << "Done.\n\nThese files gave no pages:\n/in/text.tif\n/in/b.tif";
    QTest::newRow("a file with fewer pages")
        << std::vector<FileOutcome>{file("/in/a.tif", 5, 3)}
        << "Done.\n\nThese files gave fewer pages than they hold:\n/in/a.tif (3 of 5 pages)";
    QTest::newRow("both, in list order under each heading")
        << std::vector<FileOutcome>{file("/in/c.tif", 3, 2), file("/in/z.tif", 0, 0), file("/in/a.tif", 2, 1)}
        << "Done.\n\nThese files gave no pages:\n/in/z.tif"
           "\n\nThese files gave fewer pages than they hold:\n/in/c.tif (2 of 3 pages)\n/in/a.tif (1 of 2 pages)";
    QTest::newRow("ten names fit") << manyWithoutPages(10) << "Done.\n\nThese files gave no pages:" + names(1, 10);
    QTest::newRow("the eleventh is counted") << manyWithoutPages(11)
                                             << "Done.\n\nThese files gave no pages:" + names(1, 10) + "\nand 1 more";
    QTest::newRow("many more") << manyWithoutPages(250)
                               << "Done.\n\nThese files gave no pages:" + names(1, 10) + "\nand 240 more";
}

void FinalMessageTest::listsWhatWasMissed()
{
    QFETCH(std::vector<FileOutcome>, files);
    QFETCH(QString, expected);
    RunSummary summary;
    summary.files = files;
    QCOMPARE(finalMessage(summary), QDir::fromNativeSeparators(expected).replace('/', QDir::separator()));
}

QTEST_GUILESS_MAIN(FinalMessageTest)
#include "tst_finalmessage.moc"
