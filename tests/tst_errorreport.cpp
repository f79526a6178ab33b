#include "core/apperror.h"
#include "core/errorreport.h"
#include "fixtures/scriptedplatform.h"

#include <QTest>

using namespace kestrune;

class ErrorReportTest : public QObject
{
    Q_OBJECT

private slots:
    void reportText_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        QTest::newRow("browse button") << Location::ChooseOutputFolder << 104 << "Path not found"
            << "Path not found\r\nin Orvandel2021/08/31.Form1.PushButton4_Click at line 104\r\r"
               "Please email screenshot of this message to support@marrowfen.example";
        QTest::newRow("folder scan tag") << Location::CollectSubfolders << 100 << "x"
            << "x\r\nin Thornquill2021/08/31.AddFolder.GetSubDirectories2016 at line 100\r\r"
               "Please email screenshot of this message to support@marrowfen.example";
        QTest::newRow("empty description, statement 0") << Location::StartUp << 0 << ""
            << "\r\nin Orvandel2021/08/31.Form1.Form_Load at line 0\r\r"
               "Please email screenshot of this message to support@marrowfen.example";
    }

    void reportText()
    {
        QFETCH(QString, location);
        QFETCH(int, line);
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QCOMPARE(applicationErrorText(location, line, description), expected);
    }

    void reportIsWarningWithOkTitledApplicationError()
    {
        ScriptedPlatform platform;
        reportApplicationError(platform, Location::ConvertPages, 130, "Disk full");
        QCOMPARE(platform.shownMessages.size(), 1);
        const MessageBoxRequest &shown = platform.shownMessages.first();
        QCOMPARE(shown.title, QStringLiteral("Application Error"));
        QCOMPARE(shown.icon, MessageIcon::Warning);
        QCOMPARE(shown.buttons, MessageButtons::Ok);
        QVERIFY(shown.text.startsWith("Disk full\r\nin Orvandel2021/08/31.Form1.ConvertTIFFtoJPG at line 130"));
    }

    void procedureGoesOnAfterReportedStatement()
    {
        ScriptedPlatform platform;
        ReportingProcedure proc(platform, Location::StartConverting);
        int value = 1;
        QStringList ran;
        proc.step(100, [&] { ran << "100"; });
        const bool ok = proc.step(102, [&] {
            throw AppError(76, "Path not found");
            value = 2;
        });
        proc.step(104, [&] { ran << "104"; });
        proc.step(106, [&] { throw std::runtime_error("boom"); });
        if (proc.condition(108, [&]() -> bool { throw AppError(5, "bad condition"); }))
            ran << "branch entered";
        proc.step(110, [&] { ran << "110"; });

        QVERIFY(!ok);
        QCOMPARE(value, 1);
        QCOMPARE(ran, (QStringList{"100", "104", "branch entered", "110"}));
        QCOMPARE(platform.shownMessages.size(), 3);
        QVERIFY(platform.shownMessages.at(0).text.contains("at line 102"));
        QVERIFY(platform.shownMessages.at(1).text.startsWith("boom\r\n"));
        QVERIFY(platform.shownMessages.at(2).text.contains("at line 108"));
    }
};

QTEST_GUILESS_MAIN(ErrorReportTest)
#include "tst_errorreport.moc"
