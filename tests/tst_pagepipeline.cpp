#include "convert/pagepipeline.h"
#include "convert/toolpayloads.h"
#include "core/apperror.h"
#include "fixtures/converterchildren.h"
#include "fixtures/tiffwriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stop_token>
#include <thread>

#include <signal.h>

using namespace kestrune;

// The pipeline that converts pages ahead of the run with the real converter, living for the run:
// how far ahead it works, what dropping a file stops, what a converter that dies costs, and the
// order the run sees.
class PagePipelineTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void convertsNoFurtherAheadThanItsBound();
    void leavingAFileStopsItsConverterAndRemovesItsFolder();
    void aKilledConverterCostsOnlyThePageItHeld();
    void failuresMetAheadReachTheRunInListOrder();
    void aConverterThatCannotRunIsReported();
    void aConverterEndingWhileRecognisingKeepsThePicture();
    void aStopJustBeforeTheWaitSleepsEndsItAtOnce();

private:
    QString writeTiff(const QString &name, const QList<QSize> &pages, const QList<int> &damaged = {});
    QString writeTiff(const QString &name, int pages, const QList<int> &damaged = {});
    QStringList pictures() const;
    QString tools() const { return m_dir->filePath(QStringLiteral("tools")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

namespace {

// A page that keeps the converter busy for a good part of a second.
const QSize BigPage(6000, 6000);
// How long pages converted ahead may take to appear: generous, since a loaded machine (the whole
// suite at once) can take seconds for what takes milliseconds alone.
constexpr int AheadLimitMs = 60000;

} // namespace

void PagePipelineTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkdir(tools()));
    writeToolFiles(tools());
}

QString PagePipelineTest::writeTiff(const QString &name, const QList<QSize> &pages, const QList<int> &damaged)
{
    const QString path = m_dir->filePath(name);
    if (!fixture::writeGrayTiff(path, pages, damaged))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString PagePipelineTest::writeTiff(const QString &name, int pages, const QList<int> &damaged)
{
    return writeTiff(name, QList<QSize>(pages, QSize(16, 16)), damaged);
}

// The pictures lying in the files' folders: pages converted and not yet taken by the run.
QStringList PagePipelineTest::pictures() const
{
    QStringList found;
    for (const QString &folder : QDir(tools()).entryList({"file*"}, QDir::Dirs)) {
        for (const QString &name : QDir(tools() + '/' + folder).entryList({"image*"}, QDir::Files))
            found << folder + '/' + name;
    }
    return found;
}

void PagePipelineTest::convertsNoFurtherAheadThanItsBound()
{
    const int converters = 2;
    const int bound = 4 * converters; // pages from the one the run waits for, that one included
    const QString longFile = writeTiff(QStringLiteral("long.tif"), 40);
    const QString nextFile = writeTiff(QStringLiteral("next.tif"), 3);
    PagePipeline pipeline(tools(), converters, BilevelFormat::Jpeg,
                          [&](int position) { return position == 2 ? nextFile : QString(); });
    pipeline.startConverter();
    FileConversion &file = pipeline.reach(1, longFile);
    QCOMPARE(file.pagesInFile(), 40);

    QVERIFY(pipeline.waitForPage(file, 1, {}));
    // The converters stay idle once the window is full; give them time to overrun it if they would.
    QTRY_COMPARE_WITH_TIMEOUT(pictures().size(), bound, AheadLimitMs);
    QTest::qWait(300);
    QCOMPARE(pictures().size(), bound);
    QCOMPARE(converterChildren().size(), converters);

    // Each page the run takes lets at most one more page start, the next file's pages included.
    for (int page = 2; page <= 40; ++page) {
        QVERIFY(pipeline.waitForPage(file, page, {}));
        QCOMPARE(file.status(page), FileConversion::PageStatus::Ready);
        file.removeImage(page - 1);
        QVERIFY2(pictures().size() <= bound, qPrintable(QString::number(page)));
    }
    // The same converters took every page: none was started for a page.
    QCOMPARE(converterChildren().size(), converters);
}

void PagePipelineTest::leavingAFileStopsItsConverterAndRemovesItsFolder()
{
    const QString first = writeTiff(QStringLiteral("first.tif"), {BigPage});
    const QString second = writeTiff(QStringLiteral("second.tif"), 1);
    PagePipeline pipeline(tools(), 1, BilevelFormat::Jpeg);
    FileConversion &file = pipeline.reach(1, first);
    const QString folder = file.folder();

    std::stop_source stop;
    QTimer::singleShot(50, [&stop] { stop.request_stop(); });
    QVERIFY(!pipeline.waitForPage(file, 1, stop.get_token()));
    const QList<pid_t> converters = converterChildren();
    QCOMPARE(converters.size(), 1);

    // The run moves on: the converter holding the dropped page is stopped at once, not left to
    // finish it, and a fresh one takes the next file.
    FileConversion &next = pipeline.reach(2, second);
    QVERIFY(::kill(converters.first(), 0) != 0);
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(pipeline.waitForPage(next, 1, {}));
    QCOMPARE(next.status(1), FileConversion::PageStatus::Ready);
}

void PagePipelineTest::aKilledConverterCostsOnlyThePageItHeld()
{
    const QString path = writeTiff(QStringLiteral("pages.tif"), {QSize(16, 16), BigPage, QSize(16, 16), QSize(20, 20)});
    PagePipeline pipeline(tools(), 1, BilevelFormat::Jpeg);
    pipeline.startConverter();
    FileConversion &file = pipeline.reach(1, path);
    QVERIFY(pipeline.waitForPage(file, 1, {}));
    QCOMPARE(file.status(1), FileConversion::PageStatus::Ready);
    // Page 2 went to the converter the moment page 1 came back.
    QCOMPARE(file.status(2), FileConversion::PageStatus::Converting);
    const QList<pid_t> converters = converterChildren();
    QCOMPARE(converters.size(), 1);
    QCOMPARE(::kill(converters.first(), SIGKILL), 0);

    QVERIFY(pipeline.waitForPage(file, 2, {}));
    QCOMPARE(file.status(2), FileConversion::PageStatus::Failed);
    for (int page = 3; page <= 4; ++page) {
        QVERIFY(pipeline.waitForPage(file, page, {}));
        QCOMPARE(file.status(page), FileConversion::PageStatus::Ready);
    }
    const QList<pid_t> replaced = converterChildren();
    QCOMPARE(replaced.size(), 1);
    QVERIFY(replaced.first() != converters.first());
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
            // Let the converters run ahead into the failing files before the run takes any page:
            // every page of a, b and c but the two damaged ones ends as a picture.
            QVERIFY(pipeline.waitForPage(file, 1, {}));
            QTRY_COMPARE_WITH_TIMEOUT(pictures().size(), 5, AheadLimitMs);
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

void PagePipelineTest::aConverterThatCannotRunIsReported()
{
    // Executable but no program, as on a system with a broken install.
    const QString broken = m_dir->filePath(QStringLiteral("broken"));
    QVERIFY(QDir().mkdir(broken));
    QFile fake(broken + '/' + ToolFile::Converter);
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("\x7f" "ELF broken");
    fake.close();
    QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    PagePipeline pipeline(broken, 2, BilevelFormat::Jpeg);
    try {
        pipeline.startConverter();
        QFAIL("a converter that cannot run was not reported");
    } catch (const AppError &error) {
        QVERIFY2(error.description().startsWith(QStringLiteral("Cannot run ") + QDir::toNativeSeparators(fake.fileName())),
                 qPrintable(error.description()));
    }
    QVERIFY(converterChildren().isEmpty());
}

void PagePipelineTest::aConverterEndingWhileRecognisingKeepsThePicture()
{
    // A converter that writes the page's picture and then dies, as one would inside recognition.
    const QString dying = m_dir->filePath(QStringLiteral("dying"));
    QVERIFY(QDir().mkdir(dying));
    QFile fake(dying + '/' + ToolFile::TextConverter);
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\n"
               "exec perl -e '$/ = \"\\0\"; $| = 1; print \"ready\\n\"; my @f;"
               " for (1 .. 7) { my $x = <STDIN>; defined $x or exit; chomp $x; push @f, $x }"
               " open(my $o, \">\", \"$f[1].jpg\") or die; print $o \"picture\"; close $o; kill \"KILL\", $$'\n");
    fake.close();
    QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(fake.copy(dying + '/' + ToolFile::Converter));

    for (const QString &language : {QString(), QStringLiteral("eng")}) {
        PagePipeline pipeline(dying, 1, BilevelFormat::Jpeg);
        pipeline.setTextLanguage(language);
        FileConversion &file = pipeline.reach(1, writeTiff(QStringLiteral("page.tif"), 1));
        QVERIFY(pipeline.waitForPage(file, 1, {}));
        // Without recognition a dying converter fails its page, even with a picture on disk.
        QCOMPARE(file.status(1), language.isEmpty() ? FileConversion::PageStatus::Failed
                                                    : FileConversion::PageStatus::Ready);
        if (!language.isEmpty()) {
            QVERIFY2(file.textFailure(1).contains(QStringLiteral("stopped")), qPrintable(file.textFailure(1)));
            QVERIFY(file.textFile(1).isEmpty());
        }
        pipeline.leave(file);
    }
}

void PagePipelineTest::aStopJustBeforeTheWaitSleepsEndsItAtOnce()
{
    // A converter that takes a page and answers nothing for seconds: only the stop can end the
    // wait sooner.
    const QString silent = m_dir->filePath(QStringLiteral("silent"));
    QVERIFY(QDir().mkdir(silent));
    QFile fake(silent + '/' + ToolFile::Converter);
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\necho ready\nexec sleep 5\n");
    fake.close();
    QVERIFY(fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    PagePipeline pipeline(silent, 1, BilevelFormat::Jpeg);
    pipeline.startConverter();
    FileConversion &file = pipeline.reach(1, writeTiff(QStringLiteral("page.tif"), 1));

    // The window's Stop, from the window's thread, in the gap between watching the stop and sleeping.
    std::stop_source stop;
    pipeline.setAboutToSleep([&stop] { std::thread([&stop] { stop.request_stop(); }).join(); });
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!pipeline.waitForPage(file, 1, stop.get_token()));
    QVERIFY2(waited.elapsed() < 1000, qPrintable(QString::number(waited.elapsed())));
}

QTEST_GUILESS_MAIN(PagePipelineTest)
#include "tst_pagepipeline.moc"
