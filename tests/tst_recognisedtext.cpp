#include "cli/commandline.h"
#include "convert/conversionrun.h"
#include "convert/recognitionlanguages.h"
#include "document/documentwriter.h"
#include "fixtures/fakewindow.h"
#include "fixtures/libreofficecheck.h"
#include "fixtures/scriptedplatform.h"
#include "fixtures/textpages.h"
#include "fixtures/zipmember.h"
#include "linegrouping.h"
#include "pixelmapping.h"
#include "recogniser.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPointF>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace kestrune;

Q_DECLARE_METATYPE(kestrune::test::ScanKind)

namespace {

// One page of a written document as a reader sees it: its pictures' alt texts and its text.
struct DocumentPage
{
    QStringList pictures;
    QStringList paragraphs;
};

// The document's pages, split at its page breaks.
QList<DocumentPage> documentPages(const QString &document)
{
    QList<DocumentPage> pages(1);
    QXmlStreamReader xml(test::zipMember(document, "word/document.xml"));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("docPr"))
            pages.last().pictures << xml.attributes().value("descr").toString();
        else if (xml.name() == QLatin1String("t"))
            pages.last().paragraphs << xml.readElementText();
        else if (xml.name() == QLatin1String("br") && xml.attributes().value("w:type") == QLatin1String("page"))
            pages.append(DocumentPage());
    }
    return pages;
}

bool hasEnglishData()
{
    return installedLanguages().contains(QStringLiteral("eng"));
}

const char NoEnglishData[] = "Tesseract's English data is not installed (Debian: tesseract-ocr-eng)";

} // namespace

// Recognised text in the document: the real converter recognising real pages with Tesseract, the
// real document writer, and LibreOffice laying the document out.
class RecognisedTextTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        for (const char *folder : {"temp", "in", "out", "data"})
            QVERIFY(QDir(m_dir->path()).mkpath(folder));
        m_platform = std::make_unique<ScriptedPlatform>();
        m_platform->environmentValues.insert("TEMP", m_dir->filePath("temp"));
        m_window = std::make_unique<FakeWindow>();
        m_window->folder = m_dir->filePath("out") + "/";
        m_window->language = QStringLiteral("eng");
        m_run = std::make_unique<ConversionRun>(*m_platform, *m_window, [] { return std::make_unique<DocumentWriter>(); });
    }

    // A known paragraph, set on a page as a scanner or fax machine stores it, comes back as the
    // document's text, its characters in order; the picture's alt text says that text follows.
    void knownParagraphComesBackAsText_data() { addScanResolutions(); }

    void knownParagraphComesBackAsText()
    {
        if (!hasEnglishData())
            QSKIP(NoEnglishData);
        QFETCH(int, dpiX);
        QFETCH(int, dpiY);
        const QString paragraph = QStringLiteral(
            "When the evening train was late again, the stationmaster wrote a careful note to the district office, "
            "listing every delay of the past month together with the weather, the number of passengers waiting, "
            "and the reasons the drivers had given him.");
        const QString tiff = m_dir->filePath("in/note.tif");
        QCOMPARE(test::writeTextPages(tiff, {paragraph}, dpiX, dpiY), QString());
        m_window->items << tiff;
        m_run->run(m_window->request());
        QCOMPARE(m_window->messages.last(), "Done.\n\nSaved: " + m_dir->filePath("out/convert_result.doc"));

        const QList<DocumentPage> pages = documentPages(m_dir->filePath("out/convert_result.doc"));
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages.at(0).pictures, QStringList{"Page 1 of 1 from note; its text follows"});
        QVERIFY(pages.at(0).paragraphs.isEmpty());
        QVERIFY(pages.at(1).pictures.isEmpty());
        const QString text = pages.at(1).paragraphs.join(' ');
        const double found = test::charactersFoundInOrder(text, paragraph);
        QVERIFY2(found >= 0.95, qPrintable(QStringLiteral("%1 % of the characters found in: %2").arg(found * 100).arg(text)));
    }

    // A point found on the picture handed to the recogniser maps back to the upright picture's
    // point it came from, through a cut, a scale and a turn taken one after the other.
    void pixelMappingUndoesEachStep()
    {
        const QPointF upright(812.5, 1333.25);
        const double left = 100, top = 50, scaleX = 2, scaleY = 0.5, radians = 0.03;
        const double width = 2000, height = 1500; // of the scaled picture, which the turn keeps
        QPointF p = upright - QPointF(left, top);
        p = QPointF(p.x() * scaleX, p.y() * scaleY);
        const QPointF centre(width / 2, height / 2);
        const QPointF d = p - centre;
        p = centre + QPointF(std::cos(radians) * d.x() - std::sin(radians) * d.y(),
                             std::sin(radians) * d.x() + std::cos(radians) * d.y());
        nconvert::PixelMapping mapping;
        mapping.cropped(left, top);
        mapping.scaled(scaleX, scaleY);
        mapping.rotated(radians, width, height);
        QVERIFY(std::abs(mapping.x(p.x(), p.y()) - upright.x()) < 1e-6);
        QVERIFY(std::abs(mapping.y(p.x(), p.y()) - upright.y()) < 1e-6);
    }

    // Words set close to the page's four corners are read with the text between them: the page is
    // handed to Tesseract cut to its ink, and the cut never reaches into it.
    void wordsInTheCornersAreRead_data() { addScanResolutions(); }

    void wordsInTheCornersAreRead()
    {
        if (!hasEnglishData())
            QSKIP(NoEnglishData);
        QFETCH(int, dpiX);
        QFETCH(int, dpiY);
        const QStringList corners{"Harbour", "Lantern", "Orchard", "Meadow"};
        const QString tiff = m_dir->filePath("in/corners.tif");
        QCOMPARE(test::writeCornerWordsPage(tiff, corners, test::samplePageText(3), dpiX, dpiY), QString());
        nconvert::Recogniser recogniser("eng");
        QString text;
        for (const std::string &paragraph : recogniser.recognise(QFile::encodeName(tiff).toStdString(), 0, {}, std::chrono::minutes(2)).paragraphs)
            text += QString::fromStdString(paragraph) + QLatin1Char('\n');
        for (const QString &word : corners)
            QVERIFY2(text.contains(word), qPrintable(word + " not found in:\n" + text));
    }

    // Pages as real scanners and fax lines give them (shaded gray paper with JPEG noise, small
    // print, skewed columns, specks, fax rows) are read nearly as well as clean renders. The bounds
    // of the poorest fax pages lie where a plain reading of them (global or local threshold, rows
    // doubled) cannot reach.
    void scannedPagesAreRead_data()
    {
        QTest::addColumn<test::ScanKind>("kind");
        QTest::addColumn<double>("bound");
        const QHash<QString, double> bounds{{"fax, speckled", 0.05}, {"fax, 9 pt serif", 0.07},
                                            {"fax, heavy speckle and 1 degree skew", 0.3}};
        // Tables are read column by column by Tesseract's layout: their order is no measure of reading.
        for (const test::ScanKind &kind : test::realScanKinds(7)) {
            if (!kind.name.startsWith(QLatin1String("table")))
                QTest::newRow(qPrintable(kind.name)) << kind << bounds.value(kind.name, 0.02);
        }
    }

    void scannedPagesAreRead()
    {
        if (!hasEnglishData())
            QSKIP(NoEnglishData);
        QFETCH(test::ScanKind, kind);
        QFETCH(double, bound);
        const QString tiff = m_dir->filePath("in/scan.tif");
        QCOMPARE(test::writeScanPage(tiff, kind.text, kind.look), QString());
        nconvert::Recogniser recogniser("eng");
        const nconvert::RecognisedText read = recogniser.recognise(QFile::encodeName(tiff).toStdString(), 0, {}, std::chrono::minutes(2));
        QString text;
        for (const std::string &paragraph : read.paragraphs)
            text += QString::fromStdString(paragraph) + QLatin1Char('\n');
        const double errorRate = test::characterErrorRate(text, test::scanPageReference(kind.text));
        QVERIFY2(errorRate <= bound, qPrintable(QStringLiteral("character error rate %1:\n%2").arg(errorRate).arg(text)));
        QVERIFY(!read.littleText);
    }

    // A page full of print too small to read gives little text: the page keeps its picture and
    // what was read, the closing box names it, and the run is not "Done.".
    void littleTextIsSaid()
    {
        if (!hasEnglishData())
            QSKIP(NoEnglishData);
        test::ScanLook tiny;
        tiny.bilevel = true;
        tiny.dpiX = tiny.dpiY = 150;
        tiny.pointSize = 4;
        const QString tiff = m_dir->filePath("in/tiny.tif");
        QCOMPARE(test::writeScanPage(tiff, test::samplePageText(4) + '\n' + test::samplePageText(5), tiny), QString());
        m_window->items << tiff;
        m_run->run(m_window->request());
        const QString document = m_dir->filePath("out/convert_result.doc");
        QCOMPARE(m_window->messages.last(),
                 "Finished with problems.\n\nSaved: " + document
                     + "\n\nThese pages have their picture but not all of their text:\n" + tiff
                     + ", page 1: little text could be read");
        QCOMPARE(documentPages(document).first().pictures.size(), 1);
    }

    // Pictures and text never share a page, across files too; a page without text has no text
    // page; LibreOffice lays out one page per picture and one per text page.
    void textPagesStandBetweenThePictures()
    {
        if (!hasEnglishData())
            QSKIP(NoEnglishData);
        const QString missing = test::missingLibreOfficeTools();
        if (!missing.isEmpty())
            QFAIL(qPrintable("Install the test tools first (make test does): " + missing));
        const QString first = m_dir->filePath("in/minutes.tif");
        const QString second = m_dir->filePath("in/letter.tif");
        QCOMPARE(test::writeTextPages(first, {test::samplePageText(1), QString()}, 300, 300), QString());
        QCOMPARE(test::writeTextPages(second, {test::samplePageText(2)}, 204, 98), QString());
        m_window->items << first << second;
        m_run->run(m_window->request());
        const QString document = m_dir->filePath("out/convert_result.doc");
        QCOMPARE(m_window->messages.last(), "Done.\n\nSaved: " + document);

        const QList<DocumentPage> pages = documentPages(document);
        QStringList layout;
        for (const DocumentPage &page : pages)
            layout << (page.pictures.isEmpty() ? QStringLiteral("text") : page.pictures.join('|'))
                          + (!page.pictures.isEmpty() && !page.paragraphs.isEmpty() ? QStringLiteral(" + text") : QString());
        // Between files there is no break after a picture, as without text: each picture fills its
        // own page anyway.
        QCOMPARE(layout, (QStringList{"Page 1 of 2 from minutes; its text follows", "text",
                                      "Page 2 of 2 from minutes|Page 1 of 1 from letter; its text follows", "text"}));
        // Paragraphs as the recogniser finds them (it may take two set without indent for one),
        // never a paragraph per line: the page's six paragraphs are some thirty lines.
        QVERIFY2(pages.at(1).paragraphs.size() > 1 && pages.at(1).paragraphs.size() <= 6,
                 qPrintable(pages.at(1).paragraphs.join('\n')));

        const QList<test::RenderedDocument> rendered = test::renderWithLibreOffice({document}, m_dir->filePath("lo"));
        QCOMPARE(rendered.size(), 1);
        QVERIFY2(rendered.first().error.isEmpty(), qPrintable(rendered.first().error));
        QCOMPARE(rendered.first().pages, 5);
        QCOMPARE(rendered.first().images, 3);
    }

    // A language whose data is not installed is refused before anything is converted, by the
    // window's run and by the command line (exit 2), naming the Debian package of each.
    void missingLanguageIsRefusedWithItsPackage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("problem");
        QTest::newRow("one missing") << "deu"
                                     << "The text recognition language \"deu\" is not installed: install the Debian "
                                        "package tesseract-ocr-deu.";
        QTest::newRow("one of two missing") << "deu+eng"
                                            << "The text recognition language \"deu\" is not installed: install the "
                                               "Debian package tesseract-ocr-deu.";
        QTest::newRow("two missing, one with a script")
            << "deu+chi_sim+eng"
            << "The text recognition languages \"deu\" and \"chi_sim\" are not installed: install the Debian packages "
               "tesseract-ocr-deu and tesseract-ocr-chi-sim.";
        QTest::newRow("not a name") << "eng+"
                                    << "\"eng+\" is not a text recognition language: give one such as eng, or several "
                                       "such as deu+eng";
    }

    void missingLanguageIsRefusedWithItsPackage()
    {
        QFETCH(QString, language);
        QFETCH(QString, problem);
        // A data folder of its own, holding English and the data for orientation only.
        for (const char *file : {"eng.traineddata", "osd.traineddata"}) {
            QFile data(m_dir->filePath(QStringLiteral("data/") + file));
            QVERIFY(data.open(QIODevice::WriteOnly));
        }
        const QByteArray before = qgetenv("TESSDATA_PREFIX");
        qputenv("TESSDATA_PREFIX", QFile::encodeName(m_dir->filePath("data")));
        const auto restore = qScopeGuard([&] { qputenv("TESSDATA_PREFIX", before); });
        QCOMPARE(installedLanguages(), QStringList{"eng"});
        QCOMPARE(languageProblem(QStringLiteral("eng")), QString());

        m_window->items << m_dir->filePath("in/any.tif");
        m_window->language = language;
        const RunSummary &summary = m_run->run(m_window->request());
        QCOMPARE(m_window->messages, QStringList{problem});
        QVERIFY(!summary.accepted);
        QVERIFY(QDir(m_dir->filePath("out")).isEmpty());

        const CommandLine commandLine = parseCommandLine({"kestrune", "--convert", "--ocr", language, "a.tif"}, m_dir->path());
        QCOMPARE(commandLine.action, CommandLine::Action::UsageError);
        QCOMPARE(commandLine.error, problem);
    }

    // A page whose text cannot be recognised (here: damaged language data) keeps its picture, and
    // the closing message says which page has no text and why.
    void unrecognisedPageKeepsItsPicture()
    {
        QFile damaged(m_dir->filePath("data/xxx.traineddata"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write("not language data");
        damaged.close();
        const QByteArray before = qgetenv("TESSDATA_PREFIX");
        qputenv("TESSDATA_PREFIX", QFile::encodeName(m_dir->filePath("data")));
        const auto restore = qScopeGuard([&] { qputenv("TESSDATA_PREFIX", before); });
        const QString tiff = m_dir->filePath("in/scan.tif");
        QCOMPARE(test::writeTextPages(tiff, {QStringLiteral("Some text.")}, 200, 200), QString());
        m_window->items << tiff;
        m_window->language = QStringLiteral("xxx");
        m_run->run(m_window->request());
        const QString document = m_dir->filePath("out/convert_result.doc");
        QCOMPARE(m_window->messages.last(),
                 "Finished with problems.\n\nSaved: " + document
                     + "\n\nThese pages have their picture but no recognised text:\n" + tiff
                     + ", page 1: the text recognition data for \"xxx\" cannot be loaded");
        const QList<DocumentPage> pages = documentPages(document);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.first().pictures, QStringList{"Page 1 of 1 from scan"});
    }

    // The lines of a paragraph become one line of text; a word broken by a hyphen is whole again.
    void linesJoinIntoParagraphs_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("paragraph");
        QTest::newRow("lines joined by spaces") << QStringList{"The harbour ", " wall was", "raised."} << "The harbour wall was raised.";
        QTest::newRow("hyphenated word joined") << QStringList{"an extra-", "ordinary sphinx"} << "an extraordinary sphinx";
        QTest::newRow("non-ASCII halves joined") << QStringList{"Straßen-", "über gang"} << "Straßenüber gang";
        QTest::newRow("dash before a number kept") << QStringList{"pages 10-", "12 follow"} << "pages 10- 12 follow";
        QTest::newRow("lone dash kept") << QStringList{"wait -", "then go"} << "wait - then go";
        QTest::newRow("empty lines dropped") << QStringList{"", "one", "   ", "two", ""} << "one two";
    }

    void linesJoinIntoParagraphs()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, paragraph);
        std::vector<std::string> utf8;
        for (const QString &line : lines)
            utf8.push_back(line.toStdString());
        QCOMPARE(QString::fromStdString(nconvert::joinLines(utf8)), paragraph);
    }

    // Lines of prose become one paragraph; lines set apart (a table's rows, a list's short lines,
    // a line ended early) stay apart. Boxes in pixels of a 300-dpi page, lines 40 high.
    void placedLinesKeepTheirBreaks_data()
    {
        QTest::addColumn<QList<QList<int>>>("boxes"); // left, right, first word's width, widest gap, words
        QTest::addColumn<QStringList>("paragraphs");
        QTest::newRow("prose joined") << QList<QList<int>>{{0, 2000, 90, 30, 12}, {0, 1990, 60, 30, 11}, {0, 700, 80, 30, 4}}
                                      << QStringList{"one two three"};
        QTest::newRow("table rows apart")
            << QList<QList<int>>{{0, 1500, 200, 300, 5}, {0, 1480, 210, 290, 5}, {0, 1490, 190, 310, 5}}
            << QStringList{"one", "two", "three"};
        QTest::newRow("short lines of a list apart")
            << QList<QList<int>>{{0, 400, 150, 25, 2}, {0, 420, 300, 0, 1}, {0, 390, 100, 25, 3}}
            << QStringList{"one", "two", "three"};
        QTest::newRow("line ended early apart")
            << QList<QList<int>>{{0, 2000, 90, 30, 12}, {0, 900, 60, 30, 6}, {0, 1990, 80, 30, 11}}
            << QStringList{"one two", "three"};
    }

    void placedLinesKeepTheirBreaks()
    {
        QFETCH(QList<QList<int>>, boxes);
        QFETCH(QStringList, paragraphs);
        const char *const texts[] = {"one", "two", "three"};
        std::vector<nconvert::PlacedLine> lines;
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            const QList<int> &box = boxes.at(i);
            lines.push_back({texts[i], box.at(0), box.at(1), 40, box.at(2), box.at(3), box.at(4)});
        }
        QStringList found;
        for (const std::string &paragraph : nconvert::paragraphsOfLines(lines))
            found << QString::fromStdString(paragraph);
        QCOMPARE(found, paragraphs);
    }

    // On a real page, a list's items and a table's rows come out one a paragraph, while the
    // prose beside them keeps its lines together.
    void listAndTableLinesStayApart()
    {
        if (!hasEnglishData())
            QSKIP(NoEnglishData);
        const QString prose = QStringLiteral(
            "The committee met on a wet Tuesday morning to settle the question of the harbour wall, and nobody could "
            "remember who had first suggested moving the market to the square by the church.");
        const QStringList list{"Fresh bread", "Six eggs", "Butter", "Apples and pears"};
        const QString table = test::sampleTableText(3);
        test::ScanLook look;
        look.bilevel = true;
        const QString tiff = m_dir->filePath("in/list.tif");
        QCOMPARE(test::writeScanPage(tiff, prose + '\n' + list.join('\n') + '\n' + table, look), QString());
        nconvert::Recogniser recogniser("eng");
        QStringList paragraphs;
        for (const std::string &paragraph : recogniser.recognise(QFile::encodeName(tiff).toStdString(), 0, {}, std::chrono::minutes(2)).paragraphs)
            paragraphs << QString::fromStdString(paragraph);
        const QString all = paragraphs.join('\n');
        QVERIFY2(paragraphs.contains(prose), qPrintable(all));
        for (const QString &item : list)
            QVERIFY2(paragraphs.contains(item), qPrintable(item + " is no paragraph of its own in:\n" + all));
        // No paragraph holds the first cells of two rows.
        const QStringList rows = table.split('\n');
        for (qsizetype i = 1; i + 1 < rows.size(); ++i) {
            const QString cell = rows.at(i).section('\t', 0, 0);
            const QString nextCell = rows.at(i + 1).section('\t', 0, 0);
            for (const QString &paragraph : paragraphs)
                QVERIFY2(!(paragraph.contains(cell) && paragraph.contains(nextCell) && cell != nextCell), qPrintable(all));
        }
    }

    // Recognised text is marked with the language it was read in: the first of a Tesseract
    // language string, as a BCP 47 tag.
    void languageTagOfRecognitionLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("tag");
        QTest::newRow("first of two") << "deu+eng" << "de-DE";
        QTest::newRow("English") << "eng" << "en-US";
        QTest::newRow("a script variant") << "chi_sim+eng" << "zh-CN";
        QTest::newRow("no two-letter code") << "haw" << "haw";
        QTest::newRow("a script of many languages") << "script/Latin" << "";
        QTest::newRow("none") << "" << "";
    }

    void languageTagOfRecognitionLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, tag);
        QCOMPARE(languageTag(language), tag);
    }

    // Every run of recognised text carries its language; pictures have none, and the document's
    // title stays its name.
    void textRunsCarryTheirLanguage()
    {
        DocumentWriter writer;
        writer.start();
        writer.addDocument();
        writer.addText({QStringLiteral("Guten Tag"), QStringLiteral("Auf Wiedersehen")}, languageTag(QStringLiteral("deu+eng")));
        const QString document = m_dir->filePath("out/brief.doc");
        writer.saveAs(document);
        writer.quit();
        QXmlStreamReader xml(test::zipMember(document, "word/document.xml"));
        QStringList languages;
        int runs = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("r"))
                ++runs;
            else if (xml.name() == QLatin1String("lang"))
                languages << xml.attributes().value("w:val").toString();
        }
        QCOMPARE(runs, 2);
        QCOMPARE(languages, (QStringList{"de-DE", "de-DE"}));
        QVERIFY2(test::zipMember(document, "docProps/core.xml").contains("<dc:title>brief</dc:title>"),
                 test::zipMember(document, "docProps/core.xml").constData());
    }

private:
    // The resolutions scanners and fax machines store pages at, as dpiX and dpiY rows.
    static void addScanResolutions()
    {
        QTest::addColumn<int>("dpiX");
        QTest::addColumn<int>("dpiY");
        QTest::newRow("300 dpi") << 300 << 300;
        QTest::newRow("fax 204 x 98, stretched to square pixels") << 204 << 98;
        QTest::newRow("fax 204 x 196") << 204 << 196;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedPlatform> m_platform;
    std::unique_ptr<FakeWindow> m_window;
    std::unique_ptr<ConversionRun> m_run;
};

QTEST_MAIN(RecognisedTextTest)
#include "tst_recognisedtext.moc"
