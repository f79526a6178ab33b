#include "app/samplefiles.h"
#include "app/settingsstore.h"
#include "core/apperror.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestrune;

// The settings store's value conversions and the scrambling of the sample list it keeps.
class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_settings = std::make_unique<SettingsStore>(m_dir->filePath("store.ini"));
    }

    void optionTextToBool_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("True") << "True" << true;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("any letter case") << "tRUE" << true;
        QTest::newRow("surrounding blanks") << " false " << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("minus one") << "-1" << true;
        QTest::newRow("fraction") << "0.5" << true;
    }

    void optionTextToBool()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(kestrune::optionTextToBool(text), expected);
        QCOMPARE(kestrune::optionTextToBool(boolToOptionText(expected)), expected);
    }

    void optionTextThatIsNeitherIsATypeMismatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("word") << "yes";
        QTest::newRow("number and word") << "1 true";
    }

    void optionTextThatIsNeitherIsATypeMismatch()
    {
        QFETCH(QString, text);
        try {
            kestrune::optionTextToBool(text);
            QFAIL("no failure");
        } catch (const AppError &error) {
            QCOMPARE(error.number(), ErrorNumber::TypeMismatch);
        }
    }

    void scramblingRoundTripsEveryByte()
    {
        QByteArray every;
        for (int code = 1; code <= 255; ++code)
            every.append(static_cast<char>(code));
        for (const QByteArray &key : {QByteArray("tarnwick"), QByteArray("\xff"), QByteArray("\x01\x80")}) {
            const QByteArray scrambled = scrambleBytes(every, key);
            QVERIFY(!scrambled.contains('\0'));
            QCOMPARE(unscrambleBytes(scrambled, key), every);
        }
        // The wrap subtracts 255, not 256: a sum of 256 gives 1, a sum of 255 stays.
        QCOMPARE(scrambleBytes("\x80", "\x80"), QByteArray("\x01"));
        QCOMPARE(scrambleBytes("\x7f", "\x80"), QByteArray("\xff"));
        QCOMPARE(unscrambleBytes("\x01", "\x80"), QByteArray("\x80"));
        QCOMPARE(unscrambleBytes("\xff", "\x80"), QByteArray("\x7f"));
        QCOMPARE(ScrambleText("", "tarnwick"), QString());
    }

    void scrambledPathsSurviveTheStore()
    {
        const QString paths = QStringLiteral("/opt/Kestrune/Samples/ünï 書類.tif|/tmp/it's \"q\" ~x.tif");
        m_settings->write(SettingKey::Snapshot, ScrambleText(paths, "tarnwick"));
        SettingsStore reopened(m_settings->fileName());
        QCOMPARE(UnscrambleText(reopened.read(SettingKey::Snapshot, QString()), "tarnwick"), paths);
    }

    void overlongTextsAreRefused()
    {
        QCOMPARE(scrambleBytes(QByteArray(32767, 'a'), "tarnwick").size(), 32767);
        QVERIFY_THROWS_EXCEPTION(AppError, scrambleBytes(QByteArray(32768, 'a'), "tarnwick"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore> m_settings;
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
