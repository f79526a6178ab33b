#include "convert/conversionrun.h"
#include "convert/recognitionlanguages.h"
#include "document/documentwriter.h"
#include "fixtures/libreofficecheck.h"
#include "fixtures/fakewindow.h"
#include "fixtures/scriptedplatform.h"
#include "fixtures/placementchecks.h"
#include "fixtures/textpages.h"
#include "fixtures/zipmember.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestrune;
using namespace kestrune::test;

namespace {

bool hasEnglishData()
{
    return installedLanguages().contains(QStringLiteral("eng"));
}

} // namespace

// Recognised words laid under each page's picture: the real converter and Tesseract, the real
// document writer, and LibreOffice laying the document out and exporting it to PDF, which poppler
// then reads back as a reader would meet it.
class TextUnderPictureTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        for (const char *folder : {"temp", "in", "out", "work"})
            QVERIFY(QDir(m_dir->path()).mkpath(folder));
        m_platform = std::make_unique<ScriptedPlatform>();
        m_platform->environmentValues.insert("TEMP", m_dir->filePath("temp"));
    }

    // Three scan pages from two files (a 300-dpi page of one column, one of two columns, and a
    // fax page of 204 x 98 dpi), once at their own size and once at the fixed size: LibreOffice
    // lays out one page per scan page and draws each exactly as the same document without text;
    // the words it exports are the words on the scan, at their places, and the two columns are
    // read one after the other.
    void wordsLieUnderThePicturesAtTheirPlaces()
    {
        if (!hasEnglishData())
            QSKIP("Tesseract's English data is not installed (Debian: tesseract-ocr-eng)");
        const QString missing = test::missingLibreOfficeTools();
        if (!missing.isEmpty())
            QSKIP(qPrintable("not installed: " + missing));
        for (const char *tool : {"pdftotext", "pdftoppm"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("not installed: ") + QLatin1String(tool)));
        }

        const QStringList left = test::samplePageText(11).split(QLatin1Char('\n')).mid(0, 3);
        const QStringList right = test::samplePageText(12).split(QLatin1Char('\n')).mid(0, 3);
        QList<QList<test::SetWordBox>> words;
        const QString scans = m_dir->filePath("in/scans.tif");
        const QString fax = m_dir->filePath("in/fax.tif");
        QCOMPARE(test::writeColumnPages(scans, {{test::samplePageText(10)}, {left.join('\n'), right.join('\n')}}, 300, 300, &words), QString());
        QCOMPARE(test::writeColumnPages(fax, {{test::samplePageText(13).section('\n', 0, 2)}}, 204, 98, &words), QString());
        QCOMPARE(words.size(), 3);

        // Each document: under the picture at the page's own size and at the fixed size, and the
        // same two without text.
        struct Made
        {
            QString name;
            bool text;
            bool autosize;
        };
        const QList<Made> made{{"under", true, false}, {"pictures", false, false},
                               {"underfixed", true, true}, {"picturesfixed", false, true}};
        QStringList documents;
        for (const Made &document : made) {
            FakeWindow window;
            window.items = {scans, fax};
            window.folder = m_dir->filePath("out") + "/";
            window.autosize = document.autosize;
            window.language = document.text ? QStringLiteral("eng") : QString();
            window.placement = TextPlacement::UnderPicture;
            ConversionRun run(*m_platform, window, [] { return std::make_unique<DocumentWriter>(); });
            run.run(window.request());
            const QString path = m_dir->filePath("out/" + document.name + ".doc");
            QVERIFY(QFile::rename(m_dir->filePath("out/convert_result.doc"), path));
            QCOMPARE(window.messages.last(), "Done.\n\nSaved: " + m_dir->filePath("out/convert_result.doc"));
            documents << path;
        }

        const QList<test::RenderedDocument> rendered = test::renderWithLibreOffice(documents, m_dir->filePath("work"));
        for (qsizetype d = 0; d < documents.size(); ++d) {
            QVERIFY2(rendered.at(d).error.isEmpty(), qPrintable(rendered.at(d).error));
            QCOMPARE(rendered.at(d).pages, 3);
            QCOMPARE(rendered.at(d).images, 3);
            const QByteArray app = test::zipMember(documents.at(d), "docProps/app.xml");
            QVERIFY2(app.contains("<Pages>3</Pages>"), app.constData());
        }

        for (int under : {0, 2}) {
            const QString name = made.at(under).name;
            const QString pdfPath = m_dir->filePath("work/lo-pdf/" + name + ".pdf");
            QString error;
            QVERIFY(QDir(m_dir->path()).mkpath("work/" + name));
            QVERIFY(QDir(m_dir->path()).mkpath("work/" + made.at(under + 1).name));
            const QList<QImage> withText = renderPages(pdfPath, m_dir->filePath("work/" + name), &error);
            const QList<QImage> without = renderPages(m_dir->filePath("work/lo-pdf/" + made.at(under + 1).name + ".pdf"),
                                                      m_dir->filePath("work/" + made.at(under + 1).name), &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(withText.size(), 3);
            QCOMPARE(without.size(), 3);
            for (int page = 0; page < 3; ++page) {
                const double difference = meanDifference(withText.at(page), without.at(page));
                qInfo("%s page %d: mean difference %.4f levels", qPrintable(name), page + 1, difference);
                QVERIFY2(difference < 0.5, qPrintable(QStringLiteral("%1 page %2 differs by %3 levels").arg(name).arg(page + 1).arg(difference)));
            }

            const QList<UnderPage> pages = underPages(documents.at(under));
            QCOMPARE(pages.size(), 3);
            const QList<QList<PdfWord>> pdf = pdfWords(pdfPath, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(pdf.size(), 3);
            for (int page = 0; page < 3; ++page) {
                QCOMPARE(pages.at(page).picture.description,
                         QStringLiteral("Page %1 of %2 from %3; its text is searchable")
                             .arg(page < 2 ? page + 1 : 1).arg(page < 2 ? 2 : 1).arg(page < 2 ? "scans" : "fax"));
                const WordsFound found = wordsFoundInPlace(words.at(page), pdf.at(page), pages.at(page).picture.box);
                qInfo("%s page %d: %d of %d words in place (%.1f %%), %d read right, of them %.1f %% in place",
                      qPrintable(name), page + 1, found.inPlace, found.set, found.shareInPlace() * 100, found.anywhere,
                      found.shareOfReadInPlace() * 100);
                const QString missed = QStringLiteral("%1 page %2 misses: %3").arg(name).arg(page + 1).arg(found.missed.join("; "));
                // The words read right are where the scan shows them (a short word read into its
                // neighbour, "inthe", leaves a word of its text elsewhere on its line). The fax
                // page's rows are too coarse for the recogniser to read as many words right.
                QVERIFY2(found.shareOfReadInPlace() >= 0.97, qPrintable(missed));
                QVERIFY2(found.shareInPlace() >= (page < 2 ? 0.95 : 0.85), qPrintable(missed));
            }

            // The two columns are read one after the other, as the document holds them.
            const double inOrder = test::charactersFoundInOrder(pages.at(1).words.join(' '), left.join(' ') + ' ' + right.join(' '));
            qInfo("%s: %.1f %% of the two columns' characters in reading order", qPrintable(name), inOrder * 100);
            QVERIFY2(inOrder >= 0.95, qPrintable(pages.at(1).words.join(' ')));
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedPlatform> m_platform;
};

QTEST_MAIN(TextUnderPictureTest)
#include "tst_textunderpicture.moc"
