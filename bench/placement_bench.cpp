// Builds documents with both placements of recognised text from the same pages of known text
// (A4, 1-bit G4, 300 dpi, set in Liberation Serif; the last page in two columns) and reports, for
// each: its size, the best of ROUNDS alternating runs (one converter per core), and the pages
// LibreOffice lays out. For the text under the pictures, also what a reader meets: each page's mean
// difference from the same document without text (pdftoppm, 100 dpi), the share of the known words
// that pdftotext -bbox finds within their line's height of their place on the scan, and whether
// the two columns are read one after the other.
//   placement_bench [PAGES] [ROUNDS]
// Not part of the test suite: it takes minutes and measures speed.

#include "convert/conversionrun.h"
#include "document/documentwriter.h"
#include "fixtures/libreofficecheck.h"
#include "fixtures/fakewindow.h"
#include "fixtures/placementchecks.h"
#include "fixtures/scriptedplatform.h"
#include "fixtures/textpages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <limits>

using namespace kestrune;
using namespace kestrune::test;

namespace {

struct Placement
{
    const char *name;
    QString language;
    TextPlacement placement;
};

// One combined run; returns its seconds, or a negative number when it failed.
double convert(const QString &tiff, const QString &root, const Placement &placement, const QString &document)
{
    ScriptedPlatform platform;
    QDir(root).mkpath(QStringLiteral("temp"));
    QDir(root).mkpath(QStringLiteral("out"));
    platform.environmentValues.insert("TEMP", root + QStringLiteral("/temp"));
    FakeWindow window;
    window.items = {tiff};
    window.folder = root + QStringLiteral("/out/");
    window.language = placement.language;
    window.placement = placement.placement;
    ConversionRun run(platform, window, [] { return std::make_unique<DocumentWriter>(); });
    QElapsedTimer timer;
    timer.start();
    run.run(window.request());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(document);
    if (!window.messages.last().startsWith(QStringLiteral("Done.")) || !QFile::rename(root + QStringLiteral("/out/convert_result.doc"), document))
        return -1;
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // the pages are set with Qt's fonts
    const int pages = argc > 1 ? std::max(1, atoi(argv[1])) : 4;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    QList<QStringList> set;
    for (int page = 1; page < pages; ++page)
        set.append({samplePageText(page)});
    const QStringList left = samplePageText(100).split(QLatin1Char('\n')).mid(0, 3);
    const QStringList right = samplePageText(101).split(QLatin1Char('\n')).mid(0, 3);
    set.append({left.join(QLatin1Char('\n')), right.join(QLatin1Char('\n'))});
    QList<QList<SetWordBox>> words;
    const QString tiff = dir.filePath(QStringLiteral("pages.tif"));
    if (const QString failure = writeColumnPages(tiff, set, 300, 300, &words); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }

    const QList<Placement> placements{{"after", QStringLiteral("eng"), TextPlacement::AfterPage},
                                      {"under", QStringLiteral("eng"), TextPlacement::UnderPicture},
                                      {"pictures", QString(), TextPlacement::UnderPicture}};
    QList<double> best(placements.size(), std::numeric_limits<double>::max());
    QStringList documents;
    for (const Placement &placement : placements)
        documents << dir.filePath(QString::fromLatin1(placement.name) + QStringLiteral(".doc"));
    for (int round = 0; round < rounds; ++round) {
        for (qsizetype p = 0; p < placements.size(); ++p) {
            const double seconds = convert(tiff, dir.filePath(QStringLiteral("run")), placements.at(p), documents.at(p));
            if (seconds < 0) {
                std::fprintf(stderr, "the run with text %s failed\n", placements.at(p).name);
                return 1;
            }
            best[p] = std::min(best[p], seconds);
        }
    }

    const QList<RenderedDocument> rendered = renderWithLibreOffice(documents, dir.filePath(QStringLiteral("work")));
    std::printf("%d pages of known text at 300 dpi (the last in two columns), best of %d rounds\n", pages, rounds);
    std::printf("%-9s %12s %10s %10s %9s\n", "text", "bytes", "seconds", "pages/s", "LO pages");
    for (qsizetype p = 0; p < placements.size(); ++p) {
        std::printf("%-9s %12lld %10.2f %10.2f %9d\n", placements.at(p).name, QFileInfo(documents.at(p)).size(), best[p],
                    pages / best[p], rendered.at(p).pages);
    }

    QString error;
    const QString pdf = dir.filePath(QStringLiteral("work/lo-pdf/under.pdf"));
    QDir(dir.path()).mkpath(QStringLiteral("under"));
    QDir(dir.path()).mkpath(QStringLiteral("pictures"));
    const QList<QImage> withText = renderPages(pdf, dir.filePath(QStringLiteral("under")), &error);
    const QList<QImage> without = renderPages(dir.filePath(QStringLiteral("work/lo-pdf/pictures.pdf")),
                                              dir.filePath(QStringLiteral("pictures")), &error);
    const QList<QList<PdfWord>> found = pdfWords(pdf, &error);
    const QList<UnderPage> underPages = test::underPages(documents.at(1));
    if (!error.isEmpty() || withText.size() != pages || without.size() != pages || found.size() != pages
        || underPages.size() != pages) {
        std::fprintf(stderr, "cannot check the text under the pictures: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("\ntext under the pictures, page by page:\n%-5s %16s %16s %22s\n", "page", "mean difference",
                "words in place", "of those read right");
    int inPlace = 0, known = 0, readRight = 0;
    for (int page = 0; page < pages; ++page) {
        const WordsFound inPage = wordsFoundInPlace(words.at(page), found.at(page), underPages.at(page).picture.box);
        inPlace += inPage.inPlace;
        known += inPage.set;
        readRight += inPage.anywhere;
        std::printf("%-5d %16.4f %15.1f%% %21.1f%%\n", page + 1, meanDifference(withText.at(page), without.at(page)),
                    inPage.shareInPlace() * 100, inPage.shareOfReadInPlace() * 100);
    }
    std::printf("all   %16s %15.1f%% %21.1f%%  (%d words set, %d read right)\n", "", 100.0 * inPlace / std::max(1, known),
                100.0 * inPlace / std::max(1, readRight), known, readRight);
    const QString columns = left.join(QLatin1Char(' ')) + QLatin1Char(' ') + right.join(QLatin1Char(' '));
    std::printf("two columns in reading order: %.1f%% of their characters (document part)\n",
                100 * charactersFoundInOrder(underPages.last().words.join(QLatin1Char(' ')), columns));
    return 0;
}
