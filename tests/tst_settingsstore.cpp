/*
 * Tests SettingsStore, the settings kept in an INI file under a Kestrune group, and the helpers
 * beside it: the option text conversions and the scrambling used for the sample list. init gives
 * each test a fresh store on store.ini in its own temporary folder. The store reads the file on
 * first access only and writes each change back, keeping the file's other keys. A failed access
 * throws AppError. Files too large or not regular are reported once, then left untouched while the
 * session works from memory. Permission tests drop the file-access override so that the file's
 * permissions bind, and skip where the process still gets through.
 */
#include "app/samplefiles.h"
#include "app/settingsstore.h"
#include "core/apperror.h"
#include "fixtures/fileaccessoverride.h"
#include "util/narrowtext.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <QFileInfo>
#include <QScopeGuard>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace kestrune;

namespace {
// Replaces the file with exactly these bytes, so a test can hand-craft what the store will read.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}
}

// The settings store: its accesses, value conversions and the scrambling of the sample list it keeps.
class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before each test, so permission changes, pipes and written keys never carry over to
        // the next.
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
        // Numbers are read by value: zero is false and any other number, -1 or 0.5 alike, is true.
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("minus one") << "-1" << true;
        QTest::newRow("fraction") << "0.5" << true;
    }

    void optionTextToBool()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(kestrune::optionTextToBool(text), expected);
        // Converting the result back to text and reading it again must give the same truth value.
        QCOMPARE(kestrune::optionTextToBool(boolToOptionText(expected)), expected);
    }

    void optionTextThatIsNeitherIsATypeMismatch_data()
    {
        QTest::addColumn<QString>("text");
        // Text that is neither a word for true or false nor a plain number raises TypeMismatch
        // rather than a default.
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
        // Every byte but zero, since the scrambled form must never contain a zero byte; each key
        // must round-trip all of them.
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
        QCOMPARE(scrambleText("", "tarnwick"), QString());
    }

    void scrambledPathsSurviveTheStore()
    {
        // Non-ASCII letters, quotes, a tilde and the '|' joining two paths: the scrambled text
        // must come back exact after the file is written and read by a new store.
        const QString paths = QStringLiteral("/opt/Kestrune/Samples/ünï 書類.tif|/tmp/it's \"q\" ~x.tif");
        m_settings->write(SettingKey::Snapshot, scrambleText(paths, "tarnwick"));
        SettingsStore reopened(m_settings->fileName());
        QCOMPARE(unscrambleText(reopened.read(SettingKey::Snapshot, QString()), "tarnwick"), paths);
    }

    // On POSIX the narrow form is UTF-8: every path round-trips and the stored bytes are its UTF-8.
    void scramblingWorksOnTheNarrowForm()
    {
#ifdef Q_OS_WIN
        QSKIP("The narrow form is the ANSI code page here");
#else
        const QString path = QStringLiteral("/srv/ünï 書類/€.tif");
        QCOMPARE(toNarrowText(path), path.toUtf8());
        QCOMPARE(fromNarrowText(path.toUtf8()), path);
        // Each scrambled byte is held as one Latin-1 character, so toLatin1 gives back the bytes
        // scrambleBytes made from the UTF-8.
        QCOMPARE(scrambleText(path, "tarnwick").toLatin1(), scrambleBytes(path.toUtf8(), "tarnwick"));
        QCOMPARE(unscrambleText(scrambleText(path, "tarnwick"), "tarnwick"), path);
#endif
    }

    void overlongTextsAreRefused()
    {
        // 32767 bytes is the longest input taken; one more throws.
        QCOMPARE(scrambleBytes(QByteArray(32767, 'a'), "tarnwick").size(), 32767);
        QVERIFY_THROWS_EXCEPTION(AppError, scrambleBytes(QByteArray(32768, 'a'), "tarnwick"));
    }

    // A failed access leaves no trace on the next: QSettings alone would keep the failure.
    void eachAccessStandsOnItsOwn()
    {
        m_settings->write(SettingKey::Extension, "tif");
        const QString path = m_settings->fileName();
        // The file becomes read-only for its owner.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        {
            FileAccessOverrideDropped asOrdinaryUser;
            // If the process can still open it for writing, the failure below cannot be shown.
            if (QFile(path).open(QIODevice::WriteOnly))
                QSKIP("This process writes files whatever their permissions");
            QVERIFY_THROWS_EXCEPTION(AppError, m_settings->write(SettingKey::Extension, "png"));
            // The value already held is no write at all, so it cannot fail.
            m_settings->write(SettingKey::Extension, "tif");
            // The refused png write left the value in memory at tif.
            QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), QStringLiteral("tif"));
            QVERIFY(m_settings->contains(SettingKey::Extension));
        }
        // Once writing is allowed again, the next write goes through.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        m_settings->write(SettingKey::Extension, "png");
        QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), QStringLiteral("png"));
    }

    void damagedLinesArePassedOverAndTheNextWriteMendsTheFile()
    {
        // A broken group header, a line without '=', a comment and a line of binary bytes sit
        // among valid keys.
        writeFile(m_settings->fileName(), "[Kestrune\nOption1 True\n# note\nExtension=jpg\n\x01\xfe\xff garbage\n"
                                          "LastFolder=/scans\n");
        QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), QStringLiteral("jpg"));
        // The "Option1 True" line has no '=', so CombineFiles stays unset.
        QCOMPARE(m_settings->read(SettingKey::CombineFiles, "unset"), QStringLiteral("unset"));
        m_settings->write(SettingKey::SeparateFiles, "True");
        QSettings reread(m_settings->fileName(), QSettings::IniFormat);
        // QSettings reads the rewritten file without error and finds the new key beside both old
        // ones.
        QCOMPARE(reread.status(), QSettings::NoError);
        QCOMPARE(reread.value("Kestrune/Option2").toString(), QStringLiteral("True"));
        QCOMPARE(reread.value("Kestrune/Extension").toString(), QStringLiteral("jpg"));
        QCOMPARE(reread.value("Kestrune/LastFolder").toString(), QStringLiteral("/scans"));
    }

    // A file that cannot be read would be written back holding the one new key.
    void unreadableStoreIsNeverWrittenOver()
    {
        const QByteArray content("[Kestrune]\nExtension=jpg\nLastFolder=/scans\n");
        const QString path = m_settings->fileName();
        writeFile(path, content);
        // Write-only: the file cannot be read.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        {
            FileAccessOverrideDropped asOrdinaryUser;
            if (QFile(path).open(QIODevice::ReadOnly))
                QSKIP("This process reads files whatever their permissions");
            // Reads and writes of a single key and of a pair all throw.
            QVERIFY_THROWS_EXCEPTION(AppError, m_settings->read(SettingKey::Extension, "tif"));
            QVERIFY_THROWS_EXCEPTION(AppError, m_settings->write(SettingKey::Extension, "png"));
            QVERIFY_THROWS_EXCEPTION(AppError, m_settings->writeOptionPair(SettingKey::CombineFiles, false,
                                                                           SettingKey::SeparateFiles, true));
        }
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file's bytes are exactly as they were.
        QCOMPARE(file.readAll(), content);
    }

    void optionPairsAreStoredAsText_data()
    {
        QTest::addColumn<QString>("earlier1");
        QTest::addColumn<QString>("earlier2");
        QTest::addColumn<bool>("select1");
        QTest::newRow("second selected") << "True" << "False" << false;
        QTest::newRow("first selected") << "False" << "True" << true;
        // Hand-edited values, both True or numbers, are replaced by the plain text of the new
        // pair.
        QTest::newRow("hand-edited: both True") << "True" << "True" << false;
        QTest::newRow("hand-edited: numbers") << "0" << "-1" << true;
    }

    void optionPairsAreStoredAsText()
    {
        QFETCH(QString, earlier1);
        QFETCH(QString, earlier2);
        QFETCH(bool, select1);
        m_settings->write(SettingKey::KeepPictureSize, earlier1);
        m_settings->write(SettingKey::AutosizePictures, earlier2);
        m_settings->writeOptionPair(SettingKey::KeepPictureSize, select1, SettingKey::AutosizePictures, !select1);
        QCOMPARE(m_settings->read(SettingKey::KeepPictureSize, "unset"), boolToOptionText(select1));
        QCOMPARE(m_settings->read(SettingKey::AutosizePictures, "unset"), boolToOptionText(!select1));
    }

    void failedOptionPairLeavesTheEarlierPair()
    {
        m_settings->write(SettingKey::CombineFiles, "True");
        m_settings->write(SettingKey::SeparateFiles, "False");
        const QString path = m_settings->fileName();
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        {
            FileAccessOverrideDropped asOrdinaryUser;
            if (QFile(path).open(QIODevice::WriteOnly))
                QSKIP("This process writes files whatever their permissions");
            // The pair fails as a whole.
            QVERIFY_THROWS_EXCEPTION(AppError, m_settings->writeOptionPair(SettingKey::CombineFiles, false,
                                                                           SettingKey::SeparateFiles, true));
        }
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // After permissions come back, both old values read back: neither half of the failed pair
        // was kept in memory.
        QCOMPARE(m_settings->read(SettingKey::CombineFiles, "unset"), QStringLiteral("True"));
        QCOMPARE(m_settings->read(SettingKey::SeparateFiles, "unset"), QStringLiteral("False"));
    }

    void bilevelPages()
    {
        // Unset gives Jpeg; " PNG " is trimmed and matched in any case; an unknown name like gif
        // falls back to Jpeg.
        QCOMPARE(m_settings->bilevelPages(), BilevelFormat::Jpeg);
        m_settings->write(SettingKey::BilevelPages, " PNG ");
        QCOMPARE(m_settings->bilevelPages(), BilevelFormat::Png);
        m_settings->write(SettingKey::BilevelPages, "gif");
        QCOMPARE(m_settings->bilevelPages(), BilevelFormat::Jpeg);
        QCOMPARE(settingKeyName(SettingKey::BilevelPages), QStringLiteral("BilevelPages"));
    }

    // Read once, written per change: a change made to the file behind the program's back is not
    // seen, and a write keeps every other key of the file.
    void theStoreIsReadOnceAndWrittenPerChange()
    {
        const QString path = m_settings->fileName();
        writeFile(path, "[Kestrune]\nExtension=jpg\n");
        QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), QStringLiteral("jpg"));
        // The file changes behind the store: it still answers jpg and knows nothing of LastFolder.
        writeFile(path, "[Kestrune]\nExtension=bmp\nLastFolder=/scans\n");
        QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), QStringLiteral("jpg"));
        QVERIFY(!m_settings->contains(SettingKey::LastFolder));
        m_settings->write(SettingKey::CombineFiles, "True");
        QCOMPARE(m_settings->read(SettingKey::CombineFiles, "unset"), QStringLiteral("True"));
        QSettings reread(path, QSettings::IniFormat);
        // The write merged into the file: Option1 now stands beside the LastFolder the store never
        // read.
        QCOMPARE(reread.value("Kestrune/Option1").toString(), QStringLiteral("True"));
        QCOMPARE(reread.value("Kestrune/LastFolder").toString(), QStringLiteral("/scans"));
    }

    // A huge file is no store of this program: one report, then the defaults, and the file is left
    // as it is, however the session's choices change.
    void anOversizedStoreIsRefusedOnceAndLeftAlone()
    {
        QByteArray content("[Kestrune]\nExtension=jpg\n[Other]\n");
        // 120-character filler lines are added until the file passes MaxFileBytes, by at most one
        // line.
        while (content.size() <= SettingsStore::MaxFileBytes)
            content += "filler=" + QByteArray(120, 'x') + '\n';
        const QString path = m_settings->fileName();
        writeFile(path, content);
        try {
            m_settings->read(SettingKey::Extension, "unset");
            QFAIL("an oversized store was read");
        } catch (const AppError &error) {
            QVERIFY2(error.description().contains(QStringLiteral("too large")), qPrintable(error.description()));
            QVERIFY(error.description().contains(path));
        }
        // The second read raises no report and gives the default.
        QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), QStringLiteral("unset"));
        // Writes are kept in memory only; the file's bytes stay as they were.
        m_settings->write(SettingKey::Extension, "png");
        m_settings->writeOptionPair(SettingKey::CombineFiles, false, SettingKey::SeparateFiles, true);
        QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), QStringLiteral("png"));
        QCOMPARE(m_settings->read(SettingKey::SeparateFiles, "unset"), QStringLiteral("True"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == content);
    }

    // Something at the store's name that is no regular file is not opened: a named pipe would
    // hold the window at its start until something wrote into it. One report, then the defaults,
    // and the choices of the session kept in memory.
    void aStoreThatIsNoRegularFileIsRefusedOnceWithoutWaiting_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("socket") << "socket";
        QTest::newRow("device") << "device";
    }

    void aStoreThatIsNoRegularFileIsRefusedOnceWithoutWaiting()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, kind);
        const QString path = m_settings->fileName();
        const QByteArray native = QFile::encodeName(path);
        // -1 means no socket; the guard closes one on any way out, including a failed check.
        int socketHandle = -1;
        const auto closeSocket = qScopeGuard([&] {
            if (socketHandle >= 0)
                ::close(socketHandle);
        });
        if (kind == u"pipe") {
            // A named pipe readable and writable by its owner.
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else if (kind == u"socket") {
            socketHandle = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // sun_path must also hold the terminating zero, which the zeroed address already
            // provides.
            QVERIFY(std::size_t(native.size()) < sizeof(address.sun_path));
            std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
            QCOMPARE(::bind(socketHandle, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        } else {
            // A link to /dev/null, so the store's name leads to a character device.
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));
        }

        // Read apart from the test, so that a read that waits on the pipe fails the test instead
        // of hanging it: writers opened and closed afterwards let each open of it go on.
        std::future<QString> firstRead = std::async(std::launch::async, [this] {
            try {
                m_settings->read(SettingKey::Extension, "unset");
                // Returned when no error was raised, so the report check below fails and shows it.
                return QStringLiteral("(read without a report)");
            } catch (const AppError &error) {
                return error.description();
            }
        });
        // If the read is still waiting after 30 s, writers are opened and closed every 100 ms
        // until it ends. The future from std::async blocks in its destructor, so leaving the read
        // stuck would hang the test.
        if (firstRead.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            do {
                // A nonblocking open for writing fails while nothing has the pipe open for
                // reading, so the loop keeps trying.
                const int writer = ::open(native.constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            } while (firstRead.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
            QFAIL("reading the store waited on it");
        }
        const QString report = firstRead.get();
        // The report says the store is not a regular file and names its path.
        QVERIFY2(report.contains(QStringLiteral("is not a regular file")) && report.contains(path), qPrintable(report));
        QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), QStringLiteral("unset"));
        m_settings->write(SettingKey::Extension, "png");
        m_settings->writeOptionPair(SettingKey::CombineFiles, false, SettingKey::SeparateFiles, true);
        QCOMPARE(m_settings->read(SettingKey::Extension, "unset"), QStringLiteral("png"));
        QCOMPARE(m_settings->read(SettingKey::SeparateFiles, "unset"), QStringLiteral("True"));
        // The thing at the path is still there and still not a regular file: nothing replaced it.
        QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
#else
        QSKIP("named pipes, sockets and devices are tried on POSIX systems");
#endif
    }

private:
    // Owns the temporary folder of the current test; replacing it in init deletes the previous
    // one.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The store under test, on store.ini in m_dir.
    std::unique_ptr<SettingsStore> m_settings;
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
