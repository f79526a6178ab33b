// Measures the page extraction against the practical limit of one in-process libtiff + libjpeg
// loop over the same pages, and reports the peak memory of the program and of the tools.
//   extraction_bench [PAGES_PER_KIND] [PAGES_PER_FILE]
// Pages are 300-dpi A4 (2480 x 3508): bilevel CCITT G4 and 8-bit grayscale (Deflate).

#include "benchpages.h"
#include "convert/pageextraction.h"
#include "convert/shellandwait.h"
#include "convert/toolpayloads.h"
#include "convert/workingfolder.h"
#include "support/scriptedplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

using namespace kestrune;
using namespace kestrune::bench;

namespace {

// Each kind is measured this many times, and the fastest round of each side is kept.
constexpr int Rounds = 3;

} // namespace

int main(int argc, char *argv[])
{
    // Handled before QCoreApplication exists, so the process that forks stays small; argv + 2
    // points at PROGRAM.
    if (argc > 2 && std::string_view(argv[1]) == "--peak")
        return reportPeakOfChild(argv + 2);
    QCoreApplication app(argc, argv);
    // toInt gives 0 for text that is not a number, which the check below rejects.
    const int pagesPerKind = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const int pagesPerFile = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    if (pagesPerKind < 1 || pagesPerFile < 1) {
        std::fprintf(stderr, "usage: extraction_bench [PAGES_PER_KIND] [PAGES_PER_FILE]\n");
        return 2;
    }

    // The scripted platform reports shared as TEMP; inputs holds the generated TIFFs.
    QTemporaryDir shared;
    QTemporaryDir inputs;
    ScriptedPlatform platform;
    platform.environmentValues.insert(QStringLiteral("TEMP"), shared.path());

    QStringList files;
    int totalPages = 0;
    for (PageKind kind : {PageKind::Bilevel, PageKind::Gray}) {
        // Splits each kind into files of at most pagesPerFile pages. For example, 12 pages with 5
        // per file gives g4-0 (5), g4-5 (5) and g4-10 (2).
        for (int done = 0; done < pagesPerKind; done += pagesPerFile) {
            const int pages = std::min(pagesPerFile, pagesPerKind - done);
            const QString name = QStringLiteral("%1-%2.tif").arg(kind == PageKind::Bilevel ? "g4" : "gray").arg(done);
            const QString path = inputs.filePath(name);
            // The seed is the file's position times 100, as in bench_inputs' mixed set, so pages
            // keep distinct seeds while a file has at most 100 pages.
            if (!writePages(path, kind, pages, uint32_t(files.size() * 100))) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            files.append(path);
            totalPages += pages;
        }
    }
    std::printf("%d pages (%d bilevel G4, %d grayscale Deflate), A4 300 dpi, %d pages per file\n", totalPages,
                pagesPerKind, pagesPerKind, pagesPerFile);

    WorkingFolder work(platform);
    writeToolFiles(work.path());
    PageExtraction extraction(platform, work.path());

    struct Figures
    {
        int extracted = 0;
        double extractionSeconds = 0;
        int limitPages = 0;
        double limitSeconds = 0;
    };
    Figures kinds[2];
    QElapsedTimer timer;
    // The machine may be shared: each kind is measured in alternating rounds and the best round
    // of each side counts, which keeps both sides' figures from the same conditions.
    for (int kind = 0; kind < 2; ++kind) {
        // The leading slash makes the filter match the start of the file name, not some part of
        // the folder path.
        const QStringList kindFiles = files.filter(kind == 0 ? QStringLiteral("/g4-") : QStringLiteral("/gray-"));
        Figures &figures = kinds[kind];
        for (int round = 0; round < Rounds; ++round) {
            int extracted = 0;
            double seconds = 0;
            for (const QString &path : kindFiles) {
                // Starting the counter at 1 for each file means its advance minus 1 counts the
                // images this call wrote. For example, a 5-page file leaves it at 6, which counts
                // 5 pages.
                extraction.ImageCounter = 1;
                timer.start();
                extraction.ConvertTIFFtoJPG(path);
                seconds += double(timer.nsecsElapsed()) / 1e9;
                extracted += extraction.ImageCounter - 1;
                // Each file starts with an empty work folder; the removal happens after the time
                // is read, so it is not counted.
                removeImages(work.path());
            }
            // Keeps the fastest extraction round and carries the limit fields over unchanged.
            if (round == 0 || seconds < figures.extractionSeconds)
                figures = {extracted, seconds, figures.limitPages, figures.limitSeconds};
            timer.restart();
            const int limitPages = convertInProcess(kindFiles, work.path());
            const double limitSeconds = double(timer.nsecsElapsed()) / 1e9;
            removeImages(work.path());
            // The limit side keeps its own fastest round, which may be a different round from the
            // extraction side's.
            if (round == 0 || limitSeconds < figures.limitSeconds) {
                figures.limitPages = limitPages;
                figures.limitSeconds = limitSeconds;
            }
        }
    }

    // Where the time goes, per kind: the splitter alone on the files, the converter alone on the
    // page files, one bare start of the converter, and each tool's peak memory.
    struct Parts
    {
        double splitMs = 0;
        double convertMs = 0;
        double splitPeak = 0;
        double convertPeak = 0;
    };
    Parts parts[2];
    const QString splitter = QDir(work.path()).filePath(ToolFile::Splitter);
    const QString converter = QDir(work.path()).filePath(ToolFile::Converter);
    for (int kind = 0; kind < 2; ++kind) {
        const QStringList kindFiles = files.filter(kind == 0 ? QStringLiteral("/g4-") : QStringLiteral("/gray-"));
        QTemporaryDir scratch;
        int show = 0;
        timer.restart();
        for (const QString &path : kindFiles)
            ShellAndWait(splitter, {path, QStringLiteral("page") + QString::number(kindFiles.indexOf(path))}, show,
                         scratch.path());
        // Divided by the pages counted in the timed rounds, to give a per-page figure for the
        // splitter.
        parts[kind].splitMs = double(timer.nsecsElapsed()) / 1e6 / kinds[kind].extracted;
        QStringList pageFiles = QDir(scratch.path()).entryList({QStringLiteral("page*.tif")}, QDir::Files);
        timer.restart();
        for (const QString &page : std::as_const(pageFiles))
            ShellAndWait(converter, {QStringLiteral("-out"), QStringLiteral("jpeg"), scratch.filePath(page)}, show,
                         scratch.path());
        parts[kind].convertMs = double(timer.nsecsElapsed()) / 1e6 / pageFiles.size();
        // One splitter run on the first file and one converter run on the first page file give the
        // peaks.
        parts[kind].splitPeak = toolPeakMegabytes(splitter, {kindFiles.first(), scratch.filePath(QStringLiteral("peak"))});
        parts[kind].convertPeak = toolPeakMegabytes(
            converter, {QStringLiteral("-out"), QStringLiteral("jpeg"), scratch.filePath(pageFiles.first())});
    }
    // The converter is run with no arguments; the mean of 20 starts gives its fixed start-up cost.
    constexpr int Starts = 20;
    timer.restart();
    for (int i = 0; i < Starts; ++i) {
        int show = 0;
        ShellAndWait(converter, {}, show, work.path());
    }
    const double startMilliseconds = double(timer.nsecsElapsed()) / 1e6 / Starts;

    const char *names[2] = {"bilevel G4", "grayscale"};
    Figures total;
    for (int kind = 0; kind < 2; ++kind) {
        const Figures &f = kinds[kind];
        // The ratio is extraction pages/s over in-process pages/s, so 1.0 means both run equally
        // fast and above 1.0 means extraction is faster.
        std::printf("%-10s extraction %.2f pages/s (%.0f ms/page), in-process %.2f pages/s (%.0f ms/page), ratio %.2f\n",
                    names[kind], f.extracted / f.extractionSeconds, 1000 * f.extractionSeconds / f.extracted,
                    f.limitPages / f.limitSeconds, 1000 * f.limitSeconds / f.limitPages,
                    (f.extracted / f.extractionSeconds) / (f.limitPages / f.limitSeconds));
        std::printf("%-10s of which: tiffsplit %.0f ms/page, nconvert alone %.0f ms/page; peak tiffsplit %.1f MB, "
                    "nconvert %.1f MB\n",
                    "", parts[kind].splitMs, parts[kind].convertMs, parts[kind].splitPeak, parts[kind].convertPeak);
        total.extracted += f.extracted;
        total.extractionSeconds += f.extractionSeconds;
        total.limitPages += f.limitPages;
        total.limitSeconds += f.limitSeconds;
    }
    // The totals add up the best rounds of both kinds.
    const double extractionRate = total.extracted / total.extractionSeconds;
    const double limitRate = total.limitPages / total.limitSeconds;
    std::printf("extraction (tiffsplit + nconvert per page): %d pages in %.2f s = %.2f pages/s\n", total.extracted,
                total.extractionSeconds, extractionRate);
    std::printf("in-process libtiff + libjpeg-turbo loop:    %d pages in %.2f s = %.2f pages/s\n", total.limitPages,
                total.limitSeconds, limitRate);
    std::printf("ratio extraction / in-process: %.2f (aim >= 0.70)\n", extractionRate / limitRate);
    std::printf("one bare start of nconvert (usage error, no work): %.1f ms\n", startMilliseconds);
    std::printf("peak memory of this program (generation, in-process loop included): %.1f MB\n",
                peakMegabytes(RUSAGE_SELF));
    // Exits with 0 only when both sides produced every generated page.
    return total.extracted == totalPages && total.limitPages == totalPages ? 0 : 1;
}
