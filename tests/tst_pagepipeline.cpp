#include "convert/pagepipeline.h"
#include "convert/toolpayloads.h"
#include "tifffixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stop_token>

#include <signal.h>

using namespace kestrune;

namespace {

// A stand-in for the converter that logs every page it is given ("start INPUT" and "end INPUT"),
// fails pages holding the fixture's undecodable data, and, while a file "hold" lies beside it,
// records its process id and sleeps instead of converting. Its output is its input, renamed as
// the real converter names its picture.
const char *const FakeConverter = R"(#!/bin/sh
tools=$(dirname "$0")
for input; do :; done
echo "start $input" >> "$tools/log"
if [ -e "$tools/hold" ]; then
    echo $$ > "$tools/pid"
    exec sleep 60
fi
if grep -q ZZZZZZZZZZZZZZZZ "$input"; then
    echo "end $input" >> "$tools/log"
    exit 1
fi
sleep 0.05
cp "$input" "${input%.*}.jpg"
echo "end $input" >> "$tools/log"
)";

} // namespace

// The pipeline that converts pages ahead of the run, with the real splitter and a converter played
// by a script: how far ahead it works, what dropping a file stops, and the order the run sees.
class PagePipelineTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void convertsNoFurtherAheadThanItsBound();
    void leavingAFileStopsItsToolAndRemovesItsFolder();
    void failuresMetAheadReachTheRunInListOrder();

private:
    QString writeTiff(const QString &name, int pages, const QList<int> &damaged = {});
    QStringList logged(const QString &what) const;
    QString tools() const { return m_dir->filePath(QStringLiteral("tools")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void PagePipelineTest::init()
{
    const QString splitter = findSystemSplitter();
    if (splitter.isEmpty())
        QSKIP("tiffsplit is not installed (Debian package libtiff-tools)");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkdir(tools()));
    QVERIFY(QFile::link(splitter, tools() + '/' + ToolFile::Splitter));
    QFile converter(tools() + '/' + ToolFile::Converter);
    QVERIFY(converter.open(QIODevice::WriteOnly));
    converter.write(FakeConverter);
    converter.close();
    QVERIFY(converter.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QString PagePipelineTest::writeTiff(const QString &name, int pages, const QList<int> &damaged)
{
    const QString path = m_dir->filePath(name);
    if (!fixture::writeGrayTiff(path, QList<QSize>(pages, QSize(16, 16)), damaged))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The inputs of the logged lines that begin with what ("start" or "end").
QStringList PagePipelineTest::logged(const QString &what) const
{
    QFile log(tools() + QStringLiteral("/log"));
    QStringList inputs;
    if (!log.open(QIODevice::ReadOnly))
        return inputs;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (line.startsWith(what.toUtf8() + ' '))
            inputs << QString::fromUtf8(line.mid(what.size() + 1));
    }
    return inputs;
}

void PagePipelineTest::convertsNoFurtherAheadThanItsBound()
{
    const int converters = 2;
    const int bound = 4 * converters; // pages from the one the run waits for, that one included
    const QString longFile = writeTiff(QStringLiteral("long.tif"), 40);
    const QString nextFile = writeTiff(QStringLiteral("next.tif"), 3);
    PagePipeline pipeline(tools(), converters, BilevelFormat::Jpeg,
                          [&](int position) { return position == 2 ? nextFile : QString(); });
    FileConversion &file = pipeline.reach(1, longFile);
    QCOMPARE(file.pagesInFile(), 40);

    QVERIFY(pipeline.waitForPage(file, 1, {}));
    // Every tool stays idle once the window is full; give them time to overrun it if they would.
    QTRY_COMPARE_WITH_TIMEOUT(logged("end").size(), bound, 5000);
    QTest::qWait(500);
    QCOMPARE(logged("start").size(), bound);

    // Each page the run takes lets at most one more page start, the next file's pages included.
    for (int page = 2; page <= 40; ++page) {
        QVERIFY(pipeline.waitForPage(file, page, {}));
        QCOMPARE(file.status(page), FileConversion::PageStatus::Ready);
        QVERIFY2(logged("start").size() <= page - 1 + bound, qPrintable(QString::number(page)));
    }
    QTRY_COMPARE_WITH_TIMEOUT(logged("end").size(), 40 + 3, 5000);
}

void PagePipelineTest::leavingAFileStopsItsToolAndRemovesItsFolder()
{
    const QString first = writeTiff(QStringLiteral("first.tif"), 1);
    const QString second = writeTiff(QStringLiteral("second.tif"), 1);
    PagePipeline pipeline(tools(), 1, BilevelFormat::Jpeg);
    QFile(tools() + QStringLiteral("/hold")).open(QIODevice::WriteOnly);
    FileConversion &file = pipeline.reach(1, first);
    const QString folder = file.folder();

    std::stop_source stop;
    QTimer::singleShot(10000, [&stop] { stop.request_stop(); });
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(tools() + QStringLiteral("/pid")))
            stop.request_stop();
    });
    poll.start(20);
    QVERIFY(!pipeline.waitForPage(file, 1, stop.get_token()));
    QFile pidFile(tools() + QStringLiteral("/pid"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toInt());
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), 0);

    // The run moves on: the held tool is stopped at once, not left to finish its page.
    QFile::remove(tools() + QStringLiteral("/hold"));
    FileConversion &next = pipeline.reach(2, second);
    QVERIFY(::kill(pid, 0) != 0);
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(pipeline.waitForPage(next, 1, {}));
    QCOMPARE(next.status(1), FileConversion::PageStatus::Ready);
}

void PagePipelineTest::failuresMetAheadReachTheRunInListOrder()
{
    const QStringList list{writeTiff(QStringLiteral("a.tif"), 3), writeTiff(QStringLiteral("b.tif"), 2, {1}),
                           writeTiff(QStringLiteral("c.tif"), 2, {0}), writeTiff(QStringLiteral("d.tif"), 1)};
    PagePipeline pipeline(tools(), 2, BilevelFormat::Jpeg,
                          [&](int position) { return position <= list.size() ? list.at(position - 1) : QString(); });

    QStringList seen;
    for (int position = 1; position <= list.size(); ++position) {
        FileConversion &file = pipeline.reach(position, list.at(position - 1));
        if (position == 1) {
            // Let the tools run ahead into the failing files before the run takes any page.
            QVERIFY(pipeline.waitForPage(file, 1, {}));
            QTRY_VERIFY_WITH_TIMEOUT(logged("end").size() >= 6, 5000);
        }
        for (int page = 1; page <= file.pagesInFile(); ++page) {
            QVERIFY(pipeline.waitForPage(file, page, {}));
            const bool ready = file.status(page) == FileConversion::PageStatus::Ready;
            seen << QStringLiteral("%1:%2:%3").arg(QFileInfo(file.source()).baseName()).arg(page).arg(ready ? "ok" : "failed");
        }
        pipeline.leave(file);
    }
    QCOMPARE(seen, QStringList({"a:1:ok", "a:2:ok", "a:3:ok", "b:1:ok", "b:2:failed", "c:1:failed", "c:2:ok", "d:1:ok"}));
}

QTEST_GUILESS_MAIN(PagePipelineTest)
#include "tst_pagepipeline.moc"
