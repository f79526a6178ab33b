/*
 * Checks the any-case filters for file dialogs. anyCasePattern must put every cased letter into a
 * bracket of its lower and upper forms and leave everything else as it is. anyCaseNameFilter must
 * keep the given filter text and append the converted patterns in one more parenthesised group.
 * The last test runs a built pattern through a case-sensitive wildcard match to show that it
 * accepts each case mix of the extension and nothing more.
 */
#include "platform/namefilter.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace kestrune;

// Open-dialog patterns that find every letter case on every dialog backend.
class NameFilterTest : public QObject
{
    Q_OBJECT

private slots:
    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tiff names") << "*.tif*" << "*.[tT][iI][fF]*";
        QTest::newRow("digits and signs stay") << "scan-?1.tif" << "[sS][cC][aA][nN]-?1.[tT][iI][fF]";
        QTest::newRow("capitals given") << "*.TIF" << "*.[tT][iI][fF]";
        // An existing class such as [tT] passes through untouched rather than being bracketed
        // again, while the letters after it are converted.
        QTest::newRow("brackets kept as they are") << "*.[tT]xt" << "*.[tT][xX][tT]";
        // Characters with no upper and lower form stay bare, without a one-member bracket.
        QTest::newRow("letters without case") << QStringLiteral("*.書") << QStringLiteral("*.書");
        QTest::newRow("accented letter") << QStringLiteral("é*") << QStringLiteral("[éÉ]*");
    }

    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(anyCasePattern(pattern), expected);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the open dialog's filter") << "TIFF Files (*.tif*)" << "TIFF Files (*.tif*) (*.[tT][iI][fF]*)";
        QTest::newRow("several patterns") << "Pictures (*.png *.jpg)"
                                          << "Pictures (*.png *.jpg) (*.[pP][nN][gG] *.[jJ][pP][gG])";
        QTest::newRow("patterns alone") << "*.tif" << "*.tif (*.[tT][iI][fF])";
    }

    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        QCOMPARE(anyCaseNameFilter(filter), expected);
    }

    // Matched with letter case counting, as the GTK dialog and the portal match, the built
    // pattern takes every case of the extension and nothing else.
    void builtPatternFindsEveryCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a.tif") << "a.tif" << true;
        QTest::newRow("B.TIF") << "B.TIF" << true;
        QTest::newRow("c.Tiff") << "c.Tiff" << true;
        QTest::newRow("d.tIF") << "d.tIF" << true;
        QTest::newRow("e.txt") << "e.txt" << false;
        QTest::newRow("f.TI") << "f.TI" << false;
    }

    void builtPatternFindsEveryCase()
    {
        QFETCH(QString, name);
        QFETCH(bool, shown);
        // The wildcard expression is anchored and QRegularExpression counts case by default, so
        // f.TI fails here because it lacks the third letter that *.tif* requires.
        const QRegularExpression caseCounting(QRegularExpression::wildcardToRegularExpression(anyCasePattern("*.tif*")));
        QCOMPARE(caseCounting.match(name).hasMatch(), shown);
    }
};

QTEST_GUILESS_MAIN(NameFilterTest)
#include "tst_namefilter.moc"
