#include "convert/converterprocess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <signal.h>

using namespace kestrune;
using namespace std::chrono_literals;

// The converter process of a run, played by scripts that say they are ready and then misbehave
// on the first page: what the run is told, and that nothing is left running.
class ConverterProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void aPageThatGoesWrongIsAnsweredAndTheProcessIsGone_data();
    void aPageThatGoesWrongIsAnsweredAndTheProcessIsGone();
    void aConverterThatCannotStartSaysWhy();
};

void ConverterProcessTest::aPageThatGoesWrongIsAnsweredAndTheProcessIsGone_data()
{
    QTest::addColumn<QByteArray>("onPage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("overruns its time") << QByteArray("exec sleep 60") << "the page took longer than";
    QTest::newRow("crashes") << QByteArray("kill -SEGV $$") << "the converter stopped while converting the page";
    QTest::newRow("exits") << QByteArray("exit 4") << "ended with exit code 4";
}

void ConverterProcessTest::aPageThatGoesWrongIsAnsweredAndTheProcessIsGone()
{
    QFETCH(QByteArray, onPage);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("converter")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The first byte of a request is enough: the page has begun.
    script.write("#!/bin/sh\necho ready\nhead -c 1 > /dev/null\n" + onPage + "\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    ConverterProcess converter(script.fileName(), dir.path(), 500ms);
    QVERIFY2(converter.startAndWaitUntilReady(10s), qPrintable(converter.errorString()));
    const qint64 pid = converter.processId();
    std::optional<PageAnswer> answer;
    PageRequest request;
    request.page = 1;
    request.input = dir.filePath(QStringLiteral("input.tif"));
    request.outputStem = dir.filePath(QStringLiteral("image1"));
    converter.convert(request, [&answer](const PageAnswer &given) { answer = given; });
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 20000);
    QVERIFY(!answer->converted);
    QVERIFY2(answer->reason.contains(reason), qPrintable(answer->reason));
    QTRY_VERIFY_WITH_TIMEOUT(!converter.isRunning(), 5000);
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
