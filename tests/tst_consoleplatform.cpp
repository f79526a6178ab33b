/*
 * Checks the console platform used for a run without a window. It prints message-box text and
 * error reports to a diagnostics stream, and the questions tested here come back No, empty or
 * false. It also checks how a program path is turned into the data folder: a share folder for the
 * program beside a bin folder, or else the program's own folder. Each test builds a
 * ConsolePlatform on a QTextStream over a QString, so the printed output can be compared exactly.
 */
#include "cli/consoleplatform.h"
#include "core/errorreport.h"
#include "platform/datafolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace kestrune;

// The platform of a run without a window, and where the program finds its data.
class ConsolePlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void printsMessagesAndAnswersNoQuestion()
    {
        // Diagnostics are written into this string, so the whole output can be compared in one
        // QCOMPARE at the end.
        QString text;
        QTextStream diagnostics(&text);
        // The second argument is the program path; only the data-folder test below depends on it,
        // so the temporary folder serves here.
        ConsolePlatform platform(diagnostics, QDir::tempPath());

        MessageBoxRequest question;
        question.text = "Open the folder?";
        question.buttons = MessageButtons::YesNo;
        question.defaultAnswer = MessageAnswer::Yes;
        // The answer is No even though the request's default is Yes, and asking does not count as
        // an error report.
        QCOMPARE(platform.messageBox(question), MessageAnswer::No);
        QCOMPARE(platform.errorReportCount(), 0);

        // A report prints what happened; where in the program and whom to email mean nothing here.
        platform.showErrorReport(applicationErrorText(Location::StartConverting, 132, "Cannot read x.tif\r\rThe disk is full."));
        // Only showErrorReport raises the count; the message box above left it at zero.
        QCOMPARE(platform.errorReportCount(), 1);
        // The question's text gets the program prefix, and the report prints only its message: the
        // double carriage return becomes one newline, while the location and the number 132 do not
        // appear.
        QCOMPARE(text, QString("kestrune: Open the folder?\n"
                               "kestrune: error: Cannot read x.tif\nThe disk is full.\n"));

        // Input, folder browsing, file opening and desktop opening give empty or false results,
        // since nothing can be picked here.
        QCOMPARE(platform.inputBox("Extension?", "Kestrune", "tif"), QString());
        QCOMPARE(platform.browseForFolder("Please select folder:", QDir::tempPath()), QString());
        QVERIFY(platform.openFiles({}).isEmpty());
        QVERIFY(!platform.openWithDesktop(QDir::tempPath()));
    }

    // Each row gives folders to create inside a fresh temporary folder, the program's folder among
    // them, and the data folder expected for that program path.
    void dataFolder_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("expected");

        QTest::newRow("installed: share/kestrune beside bin") << QStringList{"usr/bin", "usr/share/kestrune/Samples"}
                                                             << "usr/bin" << "usr/share/kestrune";
        QTest::newRow("build folder: beside the program") << QStringList{"build/src/Samples"} << "build/src"
                                                         << "build/src";
        // A share folder exists but holds another name, so the bin folder itself is the answer.
        QTest::newRow("a bin folder without share/kestrune") << QStringList{"opt/bin", "opt/share/other"}
                                                             << "opt/bin" << "opt/bin";
    }

    void dataFolder()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, program);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString &folder : folders)
            QVERIFY(QDir(dir.path()).mkpath(folder));
        // Both sides pass through native separators, so the comparison holds on any platform's
        // path style.
        QCOMPARE(dataFolderFor(dir.filePath(program)), QDir::toNativeSeparators(dir.filePath(expected)));

        QString text;
        QTextStream diagnostics(&text);
        // A platform built from the same program path must report the same folder as
        // dataFolderFor.
        ConsolePlatform platform(diagnostics, dir.filePath(program));
        QCOMPARE(platform.programFolder(), QDir::toNativeSeparators(dir.filePath(expected)));
    }
};

QTEST_GUILESS_MAIN(ConsolePlatformTest)
#include "tst_consoleplatform.moc"
