#include "convert/converterprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <signal.h>

using namespace kestrune;
using namespace std::chrono_literals;

// The converter process of a run, played by scripts that say they are ready and then misbehave
// on the first page: what the run is told, that the page sent after it is converted by a fresh
// process, and that nothing is left running.
class ConverterProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void aPageThatGoesWrongCostsOnlyThatPage_data();
    void aPageThatGoesWrongCostsOnlyThatPage();
    void aConverterThatCannotStartSaysWhy();
};

void ConverterProcessTest::aPageThatGoesWrongCostsOnlyThatPage_data()
{
    QTest::addColumn<QByteArray>("onPage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("overruns its time") << QByteArray("exec sleep 60") << "the page took longer than";
    QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << "the converter stopped while converting the page";
    QTest::newRow("exits") << QByteArray("exit 4") << "ended with exit code 4";
}

void ConverterProcessTest::aPageThatGoesWrongCostsOnlyThatPage()
{
    QFETCH(QByteArray, onPage);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("converter")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The first process misbehaves as soon as the first byte of a page arrives; the next one
    // answers every request (seven fields, each ending in a NUL) as converted.
    script.write("#!/bin/sh\n"
                 "if [ -e started ]; then\n"
                 "  exec perl -e '$/ = \"\\0\"; $| = 1; print \"ready\\n\"; "
                 "while (1) { for (1 .. 7) { defined(<STDIN>) or exit } print \"ok jpg 8\\n\" }'\n"
                 "fi\n"
                 "touch started\necho ready\nhead -c 1 > /dev/null\n"
                 + onPage + "\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    ConverterProcess converter(script.fileName(), dir.path(), 500ms);
    QVERIFY2(converter.startAndWaitUntilReady(10s), qPrintable(converter.errorString()));
    const qint64 pid = converter.processId();
    QList<PageAnswer> answers;
    for (int page : {1, 2}) {
        PageRequest request;
        request.page = page;
        request.input = dir.filePath(QStringLiteral("input.tif"));
        request.outputStem = dir.filePath(QStringLiteral("image%1").arg(page));
        converter.convert(request, [&answers](const PageAnswer &given) { answers.append(given); });
    }
    QTRY_VERIFY_WITH_TIMEOUT(answers.size() == 2, 20000);
    QVERIFY(!answers.at(0).converted);
    QVERIFY2(answers.at(0).reason.contains(reason), qPrintable(answers.at(0).reason));
    QVERIFY2(answers.at(1).converted, qPrintable(answers.at(1).reason));
    QCOMPARE(answers.at(1).directoryOffset, 8u);
    QCOMPARE(converter.pagesHeld(), 0u);
    QVERIFY(converter.processId() != pid);
    QVERIFY(::kill(pid_t(pid), 0) != 0);
}

void ConverterProcessTest::aConverterThatCannotStartSaysWhy()
{
    QTemporaryDir dir;
    ConverterProcess converter(dir.filePath(QStringLiteral("missing")), dir.path(), 500ms);
    QVERIFY(!converter.start());
    QVERIFY(!converter.errorString().isEmpty());
}

QTEST_GUILESS_MAIN(ConverterProcessTest)
#include "tst_converterprocess.moc"
