/*
 * Tests how MainWindow records the files of the program's Samples folder and later loads them into
 * the file list. startUp stores the sample paths under SettingKey::Snapshot, scrambled and joined
 * by '|'. loadSamples reads that record and appends each recorded path that exists and is not yet
 * listed, then asks whether to open the folder. WindowFixture gives each test a scripted platform
 * and a settings store, reset with an empty Samples folder under the program folder. The platform
 * records every message shown and every target opened, and answers questions from a queue.
 */
#include "app/mainwindow.h"
#include "app/samplefiles.h"
#include "app/settingsstore.h"
#include "core/errorreport.h"
#include "filelist/filelistwidget.h"
#include "fixtures/scriptedplatform.h"
#include "fixtures/windowfixture.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <tiffio.h>

#include <algorithm>
#include <memory>

using namespace kestrune;

namespace {

// Creates an empty file; only the names and existence of the samples matter here, never their
// content.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// The exact question every call of loadSamples is expected to show.
const QString Question = QStringLiteral("Would you like this software to open the folder where these sample files are "
                                        "stored (so that you can view them before working with them)?");

} // namespace

class SampleFilesTest : public QObject, private WindowFixture
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(resetFixture({"program/Samples"}));
    }

    void overlongSnapshotIsReportedWithoutACrash()
    {
        // A record far too long to be a path list: start up leaves it in place without a message,
        // and loading reports one error at Location::LoadSamples and lists nothing.
        m_settings->write(SettingKey::Snapshot, QString(40000, QLatin1Char('x')));
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        QVERIFY(m_platform->shownMessages.isEmpty());
        QCOMPARE(m_settings->read(SettingKey::Snapshot, QString()).size(), 40000);

        form.loadSamples();
        QCOMPARE(m_platform->shownMessages.size(), 1);
        QVERIFY(m_platform->shownMessages.first().text.contains(Location::LoadSamples));
        QCOMPARE(control<FileListWidget>(form, "fileList")->topLevelItemCount(), 0);
    }

    void startUpRecordsTheSamplesOnce()
    {
        // Built with the native separator because the recorded paths are native, as the comparison
        // with toNativeSeparators below shows.
        const QString samples = m_platform->program + QDir::separator() + "Samples" + QDir::separator();
        for (const char *name : {"one.tif", "two pages.tif", "colour.tif"})
            touch(samples + name);
        {
            MainWindow form(*m_platform, *m_settings);
            form.startUp();
        }
        const QString recorded = m_settings->read(SettingKey::Snapshot, QString());
        QVERIFY(!recorded.isEmpty());
        // Compared as a set, since the order the folder listing gives is not fixed.
        const QStringList paths = unscrambleText(recorded, "tarnwick").split('|');
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()),
                 (QSet<QString>{samples + "one.tif", samples + "two pages.tif", samples + "colour.tif"}));

        // A file put in later is not picked up while a record is stored.
        touch(samples + "later.tif");
        {
            MainWindow form(*m_platform, *m_settings);
            form.startUp();
            // Answering No keeps the folder from being opened; the list shows the three recorded
            // files and not later.tif.
            m_platform->messageAnswers.enqueue(MessageAnswer::No);
            form.loadSamples();
            QCOMPARE(control<FileListWidget>(form, "fileList")->topLevelItemCount(), 3);
        }
        // The second start up left the record as it was, and the only message was the one
        // question.
        QCOMPARE(m_settings->read(SettingKey::Snapshot, QString()), recorded);
        QCOMPARE(m_platform->shownMessages.size(), 1);
    }

    void emptyOrMissingSamplesFolderIsRecordedAgainLater()
    {
        {
            MainWindow form(*m_platform, *m_settings);
            form.startUp();
        }
        // An empty folder still writes the key, with an empty value; the "unset" default shows the
        // key is present.
        QVERIFY(m_settings->contains(SettingKey::Snapshot));
        QCOMPARE(m_settings->read(SettingKey::Snapshot, "unset"), QString());

        // A missing folder also records an empty value and shows no message.
        QVERIFY(QDir(m_platform->program + "/Samples").removeRecursively());
        {
            MainWindow form(*m_platform, *m_settings);
            form.startUp();
        }
        QCOMPARE(m_settings->read(SettingKey::Snapshot, "unset"), QString());
        QVERIFY(m_platform->shownMessages.isEmpty());

        // An empty record counts as none, so the next start up records the new file.
        QVERIFY(QDir().mkpath(m_platform->program + "/Samples"));
        touch(m_platform->program + "/Samples/new.tif");
        {
            MainWindow form(*m_platform, *m_settings);
            form.startUp();
        }
        QCOMPARE(unscrambleText(m_settings->read(SettingKey::Snapshot, QString()), "tarnwick"),
                 QDir::toNativeSeparators(m_platform->program + "/Samples/new.tif"));
    }

    void loadingAddsEachRecordedFileOnce()
    {
        const QString samples = m_platform->program + QDir::separator() + "Samples" + QDir::separator();
        for (const char *name : {"a.tif", "b.tif", "c.tif"})
            touch(samples + name);
        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        // b.tif goes after recording, so loading must skip it though it is in the record.
        QFile::remove(samples + "b.tif");
        // An item differing only in letter case is another path.
        control<FileListWidget>(form, "fileList")->appendItem(samples + "A.TIF");

        // Two loads, answered Yes then No: two questions and a single opened folder.
        m_platform->messageAnswers.enqueue(MessageAnswer::Yes);
        form.loadSamples();
        m_platform->messageAnswers.enqueue(MessageAnswer::No);
        form.loadSamples();

        QStringList listed = control<FileListWidget>(form, "fileList")->paths();
        // The item added by hand stays first; the rest are checked as a set and by size, so a file
        // added twice would fail.
        QCOMPARE(listed.takeFirst(), samples + "A.TIF");
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()), (QSet<QString>{samples + "a.tif", samples + "c.tif"}));
        QCOMPARE(listed.size(), 2);

        QCOMPARE(m_platform->shownMessages.size(), 2);
        for (const MessageBoxRequest &question : std::as_const(m_platform->shownMessages)) {
            QCOMPARE(question.text, Question);
            QCOMPARE(question.title, form.applicationTitle());
            QCOMPARE(question.buttons, MessageButtons::YesNo);
            QCOMPARE(question.defaultAnswer, MessageAnswer::Yes);
            QCOMPARE(question.icon, MessageIcon::None);
        }
        // Only the Yes answer opened the folder, given as program path plus native separator plus
        // Samples.
        QCOMPARE(m_platform->openedTargets, QStringList{m_platform->program + QDir::separator() + "Samples"});
    }

    void movedProgramFolderKeepsTheOldPaths()
    {
        touch(m_platform->program + "/Samples/a.tif");
        touch(m_platform->program + "/Samples/b.tif");
        {
            MainWindow form(*m_platform, *m_settings);
            form.startUp();
        }
        const QString oldProgram = m_platform->program;
        // The program folder moves; the record keeps its paths under the old folder.
        const QString newProgram = QDir::toNativeSeparators(m_dir->filePath("moved"));
        QVERIFY(QDir().rename(oldProgram, newProgram));
        m_platform->program = newProgram;
        // One old path exists again, put back by hand.
        QVERIFY(QDir().mkpath(oldProgram + "/Samples"));
        touch(oldProgram + "/Samples/b.tif");

        MainWindow form(*m_platform, *m_settings);
        form.startUp();
        form.loadSamples();
        // Only the old path that exists again is loaded; nothing is taken from the moved folder.
        QCOMPARE(control<FileListWidget>(form, "fileList")->paths(), QStringList{QDir::toNativeSeparators(oldProgram + "/Samples/b.tif")});
        QCOMPARE(m_platform->shownMessages.size(), 1);
    }

    void missingRecordAddsNothingButStillAsks()
    {
        // No startUp, so there is no record to load from.
        MainWindow form(*m_platform, *m_settings);
        form.loadSamples();
        QCOMPARE(control<FileListWidget>(form, "fileList")->topLevelItemCount(), 0);
        QCOMPARE(m_platform->shownMessages.size(), 1);
        QCOMPARE(m_platform->shownMessages.first().text, Question);
    }

    void builtSamplesAreASinglePageAMultiPageAndAColourFile()
    {
        // KESTRUNE_SAMPLES_DIR names the samples the build makes, checked here as real TIFF files.
        QDir samples(QStringLiteral(KESTRUNE_SAMPLES_DIR));
        const QStringList names = samples.entryList({"*.tif"}, QDir::Files);
        QCOMPARE(names.size(), 3);
        QList<int> pageCounts;
        int colourFiles = 0;
        for (const QString &name : names) {
            TIFF *tiff = TIFFOpen(QFile::encodeName(samples.filePath(name)).constData(), "r");
            QVERIFY2(tiff, qPrintable(name));
            // Starts at 1 and is filled by TIFFGetFieldDefaulted, so a file without the tag counts
            // as one sample per pixel; three samples mark the colour file.
            uint16_t samplesPerPixel = 1;
            TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
            if (samplesPerPixel == 3)
                ++colourFiles;
            // Each TIFF directory is one page.
            pageCounts.append(TIFFNumberOfDirectories(tiff));
            TIFFClose(tiff);
        }
        std::sort(pageCounts.begin(), pageCounts.end());
        // Sorted first, since entryList order says nothing of which file has which count: two
        // single-page files and one of three pages.
        QCOMPARE(pageCounts, (QList<int>{1, 1, 3}));
        QCOMPARE(colourFiles, 1);
    }
};

QTEST_MAIN(SampleFilesTest)
#include "tst_samplefiles.moc"
