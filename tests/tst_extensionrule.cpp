/*
 * Tables which file names ExtensionRule accepts for a requested extension, and each row compares
 * matches() with the expected answer.
 */
#include "util/extensionrule.h"

#include <QTest>

using namespace kestrune;

// Which names the folder scan and the command line take for an extension.
class ExtensionRuleTest : public QObject
{
    Q_OBJECT

private slots:
    void matches_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");

        QTest::newRow("tif") << "tif" << "a.tif" << true;
        // Letter case is ignored on both sides.
        QTest::newRow("letter case ignored") << "tif" << "B.TIF" << true;
        QTest::newRow("capitals asked") << "TIF" << "a.tif" << true;
        QTest::newRow("tif takes tiff") << "tif" << "c.tiff" << true;
        QTest::newRow("tif takes Tiff") << "tif" << "D.Tiff" << true;
        // A three-letter request also takes any longer extension that starts with it, while two-
        // and four-letter requests need an exact match.
        QTest::newRow("three letters take any longer extension") << "tif" << "scan.tiffx" << true;
        QTest::newRow("tiff takes tiff") << "tiff" << "c.tiff" << true;
        QTest::newRow("tiff takes no tif") << "tiff" << "a.tif" << false;
        QTest::newRow("four letters take no longer one") << "tiff" << "scan.tiffx" << false;
        QTest::newRow("two letters take no longer one") << "ti" << "a.tif" << false;
        QTest::newRow("other extension") << "tif" << "e.txt" << false;
        // Only the last extension is compared, so scan.tif.txt is rejected, yet a two-part request
        // such as tar.gz still matches x.tar.gz.
        QTest::newRow("only the last extension counts") << "tif" << "scan.tif.txt" << false;
        QTest::newRow("shortened last extension only") << "tif" << "scan.tiff.txt" << false;
        QTest::newRow("name alone is no extension") << "tif" << "tif" << false;
        QTest::newRow("longer name alone is no extension") << "tif" << "tiff" << false;
        QTest::newRow("star takes everything") << "*" << "e.txt" << true;
        QTest::newRow("star takes names without extension") << "*" << "noextension" << true;
        // The wildcard takes any one character, and the three-letter rule still admits the longer
        // tiff.
        QTest::newRow("wildcard in the extension") << "t?f" << "a.tif" << true;
        QTest::newRow("wildcard takes longer extensions too") << "t?f" << "c.tiff" << true;
        // A leading dot is part of the request, so .tif matches nothing.
        QTest::newRow("leading dot finds nothing") << ".tif" << "a.tif" << false;
        QTest::newRow("two-part extension") << "tar.gz" << "x.tar.gz" << true;
    }

    void matches()
    {
        QFETCH(QString, extension);
        QFETCH(QString, name);
        QFETCH(bool, taken);
        QCOMPARE(ExtensionRule(extension).matches(name), taken);
    }
};

QTEST_GUILESS_MAIN(ExtensionRuleTest)
#include "tst_extensionrule.moc"
