/*
 * Checks the naming rules for converter output: stripping one extension, building the combined and
 * per-input document paths, handing out distinct paths through OutputNames, and matching the
 * advice to the reason a folder cannot be written. Every path sits under a folder that does not
 * exist, so the results can depend only on names and never on files on disk. Each data-driven slot
 * has a matching _data slot that fills the rows, which the slot then fetches and compares.
 */
#include "convert/outputnames.h"
#include "util/volumeinfo.h"

#include <QDir>
#include <QTest>

#include <cerrno>

using namespace kestrune;

namespace {
// Paths under a folder that does not exist, so only the names decide.
QString at(const QString &name) { return QDir::toNativeSeparators(QStringLiteral("/no such folder/") + name); }
}

class OutputNamesTest : public QObject
{
    Q_OBJECT

private slots:
    void stripsExtensions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "scan.tif" << "scan";
        QTest::newRow("only the last extension") << "scan.old.tiff" << "scan.old";
        QTest::newRow("no extension") << "noext" << "noext";
        // The stem would be empty here, so the row expects the name unchanged: a dot at the start
        // does not count as an extension separator.
        QTest::newRow("leading dot only") << ".tif" << ".tif";
        // A trailing dot counts as an empty extension and is removed.
        QTest::newRow("trailing dot") << "scan." << "scan";
        QTest::newRow("empty") << "" << "";
    }

    void stripsExtensions()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(stripExtension(name), expected);
    }

    void outputPaths()
    {
        QCOMPARE(combinedOutputPath(at("out")), at("out/convert_result.doc"));
        // The output folder is given with and without a trailing separator, and both join the same
        // way. The input's own folder is dropped and only its stem is kept.
        QCOMPARE(separateOutputPath(at("out/"), at("in/scan.tif")), at("out/scan.doc"));
        QCOMPARE(separateOutputPath(at("out"), at("in/noext")), at("out/noext.doc"));
    }

    void claimsKeepEveryDocumentApart_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QStringList>("claims");
        QTest::addColumn<QStringList>("expected");
        // The input a.tif does not clash with a.doc, because only equal full paths collide.
        QTest::newRow("distinct names stay") << QStringList{at("a.tif")} << QStringList{at("a.doc"), at("b.doc")}
                                             << QStringList{at("a.doc"), at("b.doc")};
        QTest::newRow("second and third of one name") << QStringList{}
            << QStringList{at("scan.doc"), at("scan.doc"), at("scan.doc")}
            << QStringList{at("scan.doc"), at("scan (2).doc"), at("scan (3).doc")};
        QTest::newRow("letter case ignored") << QStringList{} << QStringList{at("Scan.doc"), at("scan.doc")}
                                             << QStringList{at("Scan.doc"), at("scan (2).doc")};
        // A claim equal to an input path is numbered like a repeat, so no input is overwritten.
        QTest::newRow("an input file is never the output") << QStringList{at("scan.doc")}
            << QStringList{at("scan.doc")} << QStringList{at("scan (2).doc")};
        // x/scan.doc and x//scan.doc are treated as one path, yet the returned name keeps the
        // caller's doubled separator.
        QTest::newRow("doubled separators name one file") << QStringList{}
            << QStringList{at("x/scan.doc"), at("x//scan.doc")} << QStringList{at("x/scan.doc"), at("x//scan (2).doc")};
        // The first claim takes scan (2).doc, so the plain name is still free for the second. The
        // third claim finds (2) taken and moves on to (3).
        QTest::newRow("a numbered name already taken is passed over") << QStringList{}
            << QStringList{at("scan (2).doc"), at("scan.doc"), at("scan.doc")}
            << QStringList{at("scan (2).doc"), at("scan.doc"), at("scan (3).doc")};
    }

    void claimsKeepEveryDocumentApart()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, claims);
        QFETCH(QStringList, expected);
        // Each row gets a fresh OutputNames, so claims never carry over between rows. Claims run
        // in list order because every result depends on the claims before it.
        OutputNames names(inputs);
        QStringList claimed;
        for (const QString &path : claims)
            claimed.append(names.claim(path));
        QCOMPARE(claimed, expected);
    }

    // The refusal of an output folder advises what helps with its reason.
    void unwritableFolderAdviceFitsTheReason_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("advice");
        // The reasons come from systemErrorText, so the rows match the platform's own wording for
        // each errno.
        QTest::newRow("full disk") << systemErrorText(ENOSPC) << "or make room in this one.";
        QTest::newRow("no right to write") << systemErrorText(EACCES) << "or make this one writable.";
        QTest::newRow("read-only disk") << systemErrorText(EROFS) << "or make this one writable.";
    }

    void unwritableFolderAdviceFitsTheReason()
    {
        QFETCH(QString, reason);
        QFETCH(QString, advice);
        const QString message = unwritableFolderMessage("/data/out/", reason);
        // The folder appears without its trailing separator, the reason is followed by a period,
        // and two carriage returns come before the advice.
        QVERIFY2(message.startsWith("The documents cannot be saved in /data/out: " + reason + ".\r\r"), qPrintable(message));
        QVERIFY2(message.endsWith(advice), qPrintable(message));
    }
};

QTEST_GUILESS_MAIN(OutputNamesTest)
#include "tst_outputnames.moc"
