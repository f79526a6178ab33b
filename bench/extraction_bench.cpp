// Measures the page extraction against the practical limit of one in-process libtiff + libjpeg
// loop over the same pages, and reports the peak memory of the program and of the tools.
//   extraction_bench [PAGES_PER_KIND] [PAGES_PER_FILE]
// Pages are 300-dpi A4 (2480 x 3508): bilevel CCITT G4 and 8-bit grayscale (Deflate).

#include "convert/pageextraction.h"
#include "convert/shellandwait.h"
#include "convert/toolpayloads.h"
#include "convert/workingfolder.h"
#include "platform/scriptedplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <jpeglib.h>
#include <tiffio.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

using namespace kestrune;

namespace {

constexpr uint32_t PageWidth = 2480;
constexpr uint32_t PageHeight = 3508;
constexpr int JpegQuality = 90;
constexpr int Rounds = 3;

enum class PageKind { Bilevel, Gray };

using TiffHandle = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

// A page that looks like typed text: lines of "words" (dark runs) on a light background, the
// grayscale kind with a soft paper gradient and noise, so the codecs do realistic work.
void fillRow(std::vector<uint8_t> &gray, uint32_t y, uint32_t seed)
{
    const uint32_t lineHeight = 60;
    const uint32_t inLine = y % lineHeight;
    const bool textRow = y > 300 && y < PageHeight - 300 && inLine > 18 && inLine < 48;
    QRandomGenerator words(seed * 7919 + y / lineHeight);
    QRandomGenerator noise(seed * 104729 + y);
    uint32_t x = 0;
    while (x < PageWidth) {
        const uint32_t word = 40 + words.bounded(220);
        const uint32_t gap = 20 + words.bounded(40);
        for (uint32_t i = 0; i < word + gap && x < PageWidth; ++i, ++x) {
            const bool ink = textRow && x > 250 && x < PageWidth - 250 && i < word && ((x * 13 + y * 7) % 11) < 8;
            const int paper = 235 - int(y / 200) + int(noise.bounded(12));
            gray[x] = uint8_t(ink ? 20 + noise.bounded(40) : paper);
        }
    }
}

bool writePages(const QString &path, PageKind kind, int pages, uint32_t firstSeed)
{
    TiffHandle tiff(TIFFOpen(path.toLocal8Bit().constData(), "w"), &TIFFClose);
    if (!tiff)
        return false;
    std::vector<uint8_t> gray(PageWidth);
    std::vector<uint8_t> packed((PageWidth + 7) / 8);
    for (int page = 0; page < pages; ++page) {
        TIFF *t = tiff.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, PageWidth);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, PageHeight);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(t, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        TIFFSetField(t, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
        if (kind == PageKind::Bilevel) {
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
            TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, PageHeight);
        } else {
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
            TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
            TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
        }
        for (uint32_t y = 0; y < PageHeight; ++y) {
            fillRow(gray, y, firstSeed + uint32_t(page));
            void *row = gray.data();
            if (kind == PageKind::Bilevel) {
                std::fill(packed.begin(), packed.end(), 0);
                for (uint32_t x = 0; x < PageWidth; ++x) {
                    if (gray[x] < 128)
                        packed[x / 8] |= uint8_t(0x80 >> (x % 8));
                }
                row = packed.data();
            }
            if (TIFFWriteScanline(t, row, y, 0) < 0)
                return false;
        }
        if (!TIFFWriteDirectory(t))
            return false;
    }
    return true;
}

// The practical limit: every page of every file decoded with libtiff and written as a
// quality-90 grayscale JPEG with libjpeg-turbo, in one process, one row at a time.
int convertInProcess(const QStringList &files, const QString &outputFolder)
{
    int written = 0;
    for (const QString &path : files) {
        TiffHandle tiff(TIFFOpen(path.toLocal8Bit().constData(), "r"), &TIFFClose);
        if (!tiff)
            continue;
        do {
            TIFF *t = tiff.get();
            uint32_t width = 0, height = 0;
            uint16_t bits = 1, photometric = PHOTOMETRIC_MINISWHITE;
            TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
            TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
            TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
            TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
            std::vector<uint8_t> raw(size_t(TIFFScanlineSize(t)));
            std::vector<uint8_t> gray(width);

            const QString out = QDir(outputFolder).filePath(QStringLiteral("limit%1.jpg").arg(written + 1));
            FILE *file = std::fopen(out.toLocal8Bit().constData(), "wb");
            if (!file)
                return written;
            jpeg_compress_struct jpeg{};
            jpeg_error_mgr errors{};
            jpeg.err = jpeg_std_error(&errors);
            jpeg_create_compress(&jpeg);
            jpeg_stdio_dest(&jpeg, file);
            jpeg.image_width = width;
            jpeg.image_height = height;
            jpeg.input_components = 1;
            jpeg.in_color_space = JCS_GRAYSCALE;
            jpeg_set_defaults(&jpeg);
            jpeg_set_quality(&jpeg, JpegQuality, TRUE);
            jpeg.density_unit = 1;
            jpeg.X_density = 300;
            jpeg.Y_density = 300;
            jpeg_start_compress(&jpeg, TRUE);
            for (uint32_t y = 0; y < height; ++y) {
                TIFFReadScanline(t, raw.data(), y, 0);
                if (bits == 1) {
                    const uint8_t ink = photometric == PHOTOMETRIC_MINISWHITE ? 0 : 255;
                    for (uint32_t x = 0; x < width; ++x)
                        gray[x] = (raw[x / 8] & (0x80 >> (x % 8))) ? ink : uint8_t(255 - ink);
                } else {
                    std::copy_n(raw.begin(), width, gray.begin());
                }
                JSAMPROW row = gray.data();
                jpeg_write_scanlines(&jpeg, &row, 1);
            }
            jpeg_finish_compress(&jpeg);
            jpeg_destroy_compress(&jpeg);
            std::fclose(file);
            ++written;
        } while (TIFFReadDirectory(tiff.get()));
    }
    return written;
}

void removeImages(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("image*.jpg"), QStringLiteral("limit*.jpg")}, QDir::Files))
        dir.remove(name);
}

double peakMegabytes(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// "--peak PROGRAM ARGS...": runs PROGRAM and prints its peak resident memory in kilobytes.
// A fresh small process does the fork, so the figure is the tool's own and not a copy of the
// benchmark's pages inherited through fork.
int reportPeakOfChild(char *argv[])
{
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    std::printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

double toolPeakMegabytes(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--peak"), program} + arguments);
    process.waitForFinished(-1);
    return process.readAllStandardOutput().trimmed().toDouble() / 1024.0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && std::string_view(argv[1]) == "--peak")
        return reportPeakOfChild(argv + 2);
    QCoreApplication app(argc, argv);
    const int pagesPerKind = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const int pagesPerFile = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;
    if (pagesPerKind < 1 || pagesPerFile < 1) {
        std::fprintf(stderr, "usage: extraction_bench [PAGES_PER_KIND] [PAGES_PER_FILE]\n");
        return 2;
    }

    QTemporaryDir shared;
    QTemporaryDir inputs;
    ScriptedPlatform platform;
    platform.environmentValues.insert(QStringLiteral("TEMP"), shared.path());

    QStringList files;
    int totalPages = 0;
    for (PageKind kind : {PageKind::Bilevel, PageKind::Gray}) {
        for (int done = 0; done < pagesPerKind; done += pagesPerFile) {
            const int pages = std::min(pagesPerFile, pagesPerKind - done);
            const QString name = QStringLiteral("%1-%2.tif").arg(kind == PageKind::Bilevel ? "g4" : "gray").arg(done);
            const QString path = inputs.filePath(name);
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
        const QStringList kindFiles = files.filter(kind == 0 ? QStringLiteral("/g4-") : QStringLiteral("/gray-"));
        Figures &figures = kinds[kind];
        for (int round = 0; round < Rounds; ++round) {
            int extracted = 0;
            double seconds = 0;
            for (const QString &path : kindFiles) {
                extraction.ImageCounter = 1;
                timer.start();
                extraction.ConvertTIFFtoJPG(path);
                seconds += double(timer.nsecsElapsed()) / 1e9;
                extracted += extraction.ImageCounter - 1;
                removeImages(work.path());
            }
            if (round == 0 || seconds < figures.extractionSeconds)
                figures = {extracted, seconds, figures.limitPages, figures.limitSeconds};
            timer.restart();
            const int limitPages = convertInProcess(kindFiles, work.path());
            const double limitSeconds = double(timer.nsecsElapsed()) / 1e9;
            removeImages(work.path());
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
        parts[kind].splitMs = double(timer.nsecsElapsed()) / 1e6 / kinds[kind].extracted;
        QStringList pageFiles = QDir(scratch.path()).entryList({QStringLiteral("page*.tif")}, QDir::Files);
        timer.restart();
        for (const QString &page : std::as_const(pageFiles))
            ShellAndWait(converter, {QStringLiteral("-out"), QStringLiteral("jpeg"), scratch.filePath(page)}, show,
                         scratch.path());
        parts[kind].convertMs = double(timer.nsecsElapsed()) / 1e6 / pageFiles.size();
        parts[kind].splitPeak = toolPeakMegabytes(splitter, {kindFiles.first(), scratch.filePath(QStringLiteral("peak"))});
        parts[kind].convertPeak = toolPeakMegabytes(
            converter, {QStringLiteral("-out"), QStringLiteral("jpeg"), scratch.filePath(pageFiles.first())});
    }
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
    return total.extracted == totalPages && total.limitPages == totalPages ? 0 : 1;
}
