// Measures the whole conversion run, page extraction and document writer together, as the window
// drives it, on three shapes of work: one file of 200 G4 pages, 100 files of one G4 page, and the
// mixed set of 20 files x 10 G4 pages and 5 files x 5 noisy grayscale pages (300-dpi A4, 2480 x
// 3508). For each: the run with one converter per core, the same run with one converter at a time,
// and the practical limit of one in-process loop on one core over the same pages (libtiff decode,
// libjpeg-turbo encode with its standard Huffman tables, pictures stored in a zip), in seconds and
// in CPU seconds (user + system, the converters' included); then the run's speed and document
// bytes per page with bilevel pages as JPEG and as PNG; the fixed cost per page on files of
// one-pixel pages; the run's start-up against the converter alone on one page; the save's tail on
// a 2 GB document; and the run's peak memory at 50 and 500 pages, each in a fresh process.
//   run_bench [SCALE] [ROUNDS] [PIXEL_PAGES...]
// SCALE multiplies every shape; the best of ROUNDS alternating rounds counts for each side.
// PIXEL_PAGES: the page counts of the one-pixel files (20000 when none is given).

#include "benchpages.h"
#include "convert/conversionrun.h"
#include "convert/toolpayloads.h"
#include "document/documentwriter.h"
#include "fixtures/fakewindow.h"
#include "fixtures/scriptedplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

using namespace kestrune;
using namespace kestrune::bench;

namespace {

constexpr int G4Files = 20;
constexpr int G4PagesPerFile = 10;
constexpr int GrayFiles = 5;
constexpr int GrayPagesPerFile = 5;
constexpr int LongFilePages = 200;
constexpr int SinglePageFiles = 100;
constexpr int DefaultPixelPages = 20000;
// The save's tail is measured on a document of this many noise pictures of 2400 x 3400 pixels.
constexpr qint64 TailDocumentBytes = qint64(2) * 1000 * 1000 * 1000;
constexpr int SmallMemoryFiles = 5;
constexpr int LargeMemoryFiles = 50;
const char *const ChildArgument = "--convert-child";

// Time spent inside the document writer, to tell it apart from the page extraction.
struct WriterTime
{
    double addPictureSeconds = 0;
    double saveSeconds = 0;
    QElapsedTimer sinceStart;      // started with the run
    double firstPictureSeconds = 0; // from the run's start to its first picture placed
};

// The real document writer, with its two costly operations timed.
class TimedWriter : public WordSession
{
public:
    explicit TimedWriter(WriterTime &time) : m_time(time) {}
    void start() override { m_writer.start(); }
    void addDocument() override { m_writer.addDocument(); }
    void addPicture(const QString &fileName) override
    {
        QElapsedTimer timer;
        timer.start();
        m_writer.addPicture(fileName);
        m_time.addPictureSeconds += double(timer.nsecsElapsed()) / 1e9;
        if (m_time.firstPictureSeconds == 0 && m_time.sinceStart.isValid())
            m_time.firstPictureSeconds = double(m_time.sinceStart.nsecsElapsed()) / 1e9;
    }
    void setPictureDescription(const QString &text) override { m_writer.setPictureDescription(text); }
    void setPictureWords(const PageWords &words, const QString &language) override
    {
        m_writer.setPictureWords(words, language);
    }
    void setPictureHeight(qint16 points) override { m_writer.setPictureHeight(points); }
    void setPictureWidth(qint16 points) override { m_writer.setPictureWidth(points); }
    void insertPageBreak() override { m_writer.insertPageBreak(); }
    void addText(const QStringList &paragraphs, const QString &language) override { m_writer.addText(paragraphs, language); }
    void saveAs(const QString &fileName) override
    {
        QElapsedTimer timer;
        timer.start();
        m_writer.saveAs(fileName);
        m_time.saveSeconds += double(timer.nsecsElapsed()) / 1e9;
    }
    QString saveAsFreeName(const QString &fileName, const NameChooser &nextName) override
    {
        QElapsedTimer timer;
        timer.start();
        const QString saved = m_writer.saveAsFreeName(fileName, nextName);
        m_time.saveSeconds += double(timer.nsecsElapsed()) / 1e9;
        return saved;
    }
    void expectSaveAs(const QString &fileName) override { m_writer.expectSaveAs(fileName); }
    void quit() override { m_writer.quit(); }

private:
    DocumentWriter m_writer;
    WriterTime &m_time;
};

// Writes back everything the previous timed side left in the page cache (a run writes hundreds
// of megabytes), so that write-back does not take CPU from whichever side is timed next.
void settle()
{
    ::sync();
}

// User and system seconds of this process and of its children that have ended.
double cpuSeconds()
{
    double seconds = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        seconds += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

struct RunFigures
{
    double seconds = 0;
    double cpuSeconds = 0;
    WriterTime writer;
    qint64 documentBytes = 0;
};

void emptyFolder(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
}

qint64 documentBytes(const QString &folder)
{
    qint64 bytes = 0;
    for (const QFileInfo &document : QDir(folder).entryInfoList({QStringLiteral("*.doc")}, QDir::Files))
        bytes += document.size();
    return bytes;
}

// How a run is driven: its mode, how many converters may run at once (0: one per core) and how
// bilevel pages are stored.
struct RunSetup
{
    bool combine = true;
    int converters = 0;
    BilevelFormat bilevel = BilevelFormat::Jpeg;
};

// One "Start Converting" over files into outputFolder, the run's working folder under workRoot.
// Fails unless the run ended with "Done." (and where it saved), reported nothing and saved every document.
bool convert(const QStringList &files, const RunSetup &setup, const QString &workRoot, const QString &outputFolder,
             RunFigures *figures)
{
    const bool combine = setup.combine;
    ScriptedPlatform platform;
    platform.environmentValues.insert(QStringLiteral("TEMP"), workRoot);
    FakeWindow window;
    window.items = files;
    window.combine = combine;
    window.folder = outputFolder + QLatin1Char('/');
    window.converters = setup.converters;
    window.bilevel = setup.bilevel;
    WriterTime writer;
    ConversionRun run(platform, window, [&writer] { return std::make_unique<TimedWriter>(writer); });
    const ConversionRequest request = window.request();

    settle();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    writer.sinceStart.start();
    run.run(request);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;

    const qsizetype expected = combine ? 1 : files.size();
    const qsizetype saved = QDir(outputFolder).entryList({QStringLiteral("*.doc")}, QDir::Files).size();
    const qint64 bytes = documentBytes(outputFolder);
    emptyFolder(outputFolder);
    if (!platform.shownMessages.isEmpty() || window.messages.size() != 1
        || !window.messages.first().startsWith(QStringLiteral("Done.\n"))
        || saved != expected) {
        const QString reported = platform.shownMessages.isEmpty() ? window.messages.join(QLatin1String(" / "))
                                                                  : platform.shownMessages.first().text;
        std::fprintf(stderr, "the run failed: %lld of %lld documents saved; %s\n", qlonglong(saved),
                     qlonglong(expected), qPrintable(reported));
        return false;
    }
    if (figures)
        *figures = {seconds, cpu, writer, bytes};
    return true;
}

// "--convert-child WORK_ROOT OUTPUT_FOLDER FILE...": one combined run, then the largest peak of
// the tools it started, in kilobytes. Started through "--peak", which adds this process's own.
int convertChild(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(2);
    if (arguments.size() < 3)
        return 2;
    if (!convert(arguments.mid(2), RunSetup{}, arguments.at(0), arguments.at(1), nullptr))
        return 1;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("tools %ld\n", usage.ru_maxrss);
    return 0;
}

struct MemoryFigures
{
    double runMegabytes = 0;
    double toolsMegabytes = 0;
};

bool measureMemory(const QStringList &files, const QString &workRoot, const QString &outputFolder,
                   MemoryFigures *figures)
{
    const QByteArray output = outputOfFreshChild(
        QCoreApplication::applicationFilePath(),
        QStringList{QString::fromLatin1(ChildArgument), workRoot, outputFolder} + files);
    const QList<QByteArray> lines = output.trimmed().split('\n');
    if (lines.size() < 2 || !lines.at(lines.size() - 2).startsWith("tools "))
        return false;
    figures->toolsMegabytes = lines.at(lines.size() - 2).mid(6).toDouble() / 1024.0;
    figures->runMegabytes = lines.last().toDouble() / 1024.0;
    return true;
}

// One shape of work: its files and the pages they hold.
struct Shape
{
    const char *name;
    QStringList files;
    int pages = 0;
};

double pagesPerSecond(int pages, double seconds)
{
    return seconds > 0 ? pages / seconds : 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && std::string_view(argv[1]) == "--peak")
        return reportPeakOfChild(argv + 2);
    if (argc > 1 && std::string_view(argv[1]) == ChildArgument)
        return convertChild(argc, argv);
    QCoreApplication app(argc, argv);
    const int scale = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1;
    QList<int> pixelPageCounts;
    for (int i = 3; i < argc; ++i)
        pixelPageCounts << QString::fromLocal8Bit(argv[i]).toInt();
    if (pixelPageCounts.isEmpty())
        pixelPageCounts << DefaultPixelPages;
    if (scale < 1 || rounds < 1 || pixelPageCounts.contains(0)) {
        std::fprintf(stderr, "usage: run_bench [SCALE] [ROUNDS] [PIXEL_PAGES...]\n");
        return 2;
    }

    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder: %s\n", qPrintable(root.errorString()));
        return 1;
    }
    QDir dir(root.path());
    for (const char *name : {"set", "memory", "work", "out", "limit"})
        dir.mkdir(QString::fromLatin1(name));
    const QString work = dir.filePath(QStringLiteral("work"));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString limitFolder = dir.filePath(QStringLiteral("limit"));

    std::printf("writing the three shapes of work, A4 300 dpi...\n");
    std::fflush(stdout);
    // The mixed set: G4 files first, then the grayscale ones.
    QStringList g4Files;
    QStringList grayFiles;
    for (int i = 0; i < (G4Files + GrayFiles) * scale; ++i) {
        const bool g4 = i < G4Files * scale;
        const QString path = dir.filePath(QStringLiteral("set/%1-%2.tif").arg(g4 ? "g4" : "gray").arg(i));
        if (!writePages(path, g4 ? PageKind::Bilevel : PageKind::Gray, g4 ? G4PagesPerFile : GrayPagesPerFile,
                        uint32_t(i * 100))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        (g4 ? g4Files : grayFiles).append(path);
    }
    Shape mixed{"mixed set", g4Files + grayFiles,
                (G4Files * G4PagesPerFile + GrayFiles * GrayPagesPerFile) * scale};
    Shape longFile{"one long file", {dir.filePath(QStringLiteral("set/long.tif"))}, LongFilePages * scale};
    if (!writePages(longFile.files.first(), PageKind::Bilevel, longFile.pages, 7000)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(longFile.files.first()));
        return 1;
    }
    Shape singles{"single pages", {}, SinglePageFiles * scale};
    for (int i = 0; i < singles.pages; ++i) {
        const QString path = dir.filePath(QStringLiteral("set/single-%1.tif").arg(i));
        if (!writePages(path, PageKind::Bilevel, 1, uint32_t(9000 + i))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        singles.files.append(path);
    }

    // The memory sets are copies of the G4 files, so each listed file is a file of its own.
    QStringList memoryFiles;
    for (int i = 0; i < LargeMemoryFiles; ++i) {
        const QString copy = dir.filePath(QStringLiteral("memory/g4-%1.tif").arg(i));
        if (!QFile::copy(g4Files.at(i % g4Files.size()), copy)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(copy));
            return 1;
        }
        memoryFiles.append(copy);
    }

    std::printf("%-14s %6s %9s %9s %9s %7s %9s %13s %8s %8s %6s\n", "shape", "pages", "run p/s", "limit p/s",
                "one-at p/s", "ratio", "speed-up", "writer ms/p", "run cpu", "lim cpu", "cpu x");
    for (const Shape *shape : {&longFile, &singles, &mixed}) {
        // The machine may be shared: the three sides are measured in alternating rounds and the
        // best round of each counts, which keeps their figures from the same conditions.
        double runSeconds = 0, oneSeconds = 0, limitSeconds = 0, runCpu = 0, limitCpu = 0;
        WriterTime writer;
        for (int round = 0; round < rounds; ++round) {
            RunFigures all, one;
            if (!convert(shape->files, RunSetup{true, 0}, work, out, &all)
                || !convert(shape->files, RunSetup{true, 1}, work, out, &one))
                return 1;
            settle();
            const double cpuBefore = cpuSeconds();
            QElapsedTimer timer;
            timer.start();
            const int pages = convertInProcess(shape->files, limitFolder);
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            const double cpu = cpuSeconds() - cpuBefore;
            removeImages(limitFolder);
            if (pages != shape->pages) {
                std::fprintf(stderr, "the in-process loop converted %d of %d pages\n", pages, shape->pages);
                return 1;
            }
            if (round == 0 || all.seconds < runSeconds)
                writer = all.writer;
            runSeconds = round == 0 ? all.seconds : std::min(runSeconds, all.seconds);
            runCpu = round == 0 ? all.cpuSeconds : std::min(runCpu, all.cpuSeconds);
            limitCpu = round == 0 ? cpu : std::min(limitCpu, cpu);
            oneSeconds = round == 0 ? one.seconds : std::min(oneSeconds, one.seconds);
            limitSeconds = round == 0 ? seconds : std::min(limitSeconds, seconds);
        }
        const double run = pagesPerSecond(shape->pages, runSeconds);
        const double limit = pagesPerSecond(shape->pages, limitSeconds);
        const double oneAtATime = pagesPerSecond(shape->pages, oneSeconds);
        // The writer works on the run's own thread, so its time bounds what more converters can give.
        std::printf("%-14s %6d %9.2f %9.2f %9.2f %7.2f %9.2f %6.1f + %4.1f %8.2f %8.2f %6.2f\n", shape->name,
                    shape->pages, run, limit, oneAtATime, run / limit, run / oneAtATime,
                    1000 * writer.addPictureSeconds / shape->pages, 1000 * writer.saveSeconds / shape->pages, runCpu,
                    limitCpu, limitCpu > 0 ? runCpu / limitCpu : 0);
        std::fflush(stdout);
    }

    // Bilevel pages stored both ways: the whole run's speed, best of alternating rounds, and the
    // document's bytes per page, beside the G4 TIFF's own bytes per page.
    std::printf("bilevel pages as jpeg and as png (G4 TIFF: %.0f bytes per page):\n",
                double(QFileInfo(longFile.files.first()).size()) / longFile.pages);
    std::printf("%-14s %-5s %9s %12s\n", "shape", "mode", "run p/s", "bytes/page");
    const BilevelFormat modes[] = {BilevelFormat::Jpeg, BilevelFormat::Png};
    for (const Shape *shape : {&longFile, &mixed}) {
        RunFigures best[2];
        for (int round = 0; round < rounds; ++round) {
            for (int mode = 0; mode < 2; ++mode) {
                RunFigures figures;
                if (!convert(shape->files, RunSetup{true, 0, modes[mode]}, work, out, &figures))
                    return 1;
                if (round == 0 || figures.seconds < best[mode].seconds)
                    best[mode] = figures;
            }
        }
        for (int mode = 0; mode < 2; ++mode)
            std::printf("%-14s %-5s %9.2f %12.0f\n", shape->name, qPrintable(bilevelFormatName(modes[mode])),
                        pagesPerSecond(shape->pages, best[mode].seconds),
                        double(best[mode].documentBytes) / shape->pages);
        std::fflush(stdout);
    }

    // The fixed cost of a page: files of one-pixel pages, whose pages cost nothing else.
    std::printf("one-pixel pages, one file each (the fixed cost per page):\n");
    for (const int pixelPages : pixelPageCounts) {
        const QString path = dir.filePath(QStringLiteral("set/pixels-%1.tif").arg(pixelPages));
        if (!writePixelPages(path, pixelPages)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        RunFigures figures;
        if (!convert({path}, RunSetup{}, work, out, &figures))
            return 1;
        QFile::remove(path);
        std::printf("  %6d pages: %7.2f s, %.3f ms per page, cpu %.2f s\n", pixelPages, figures.seconds,
                    1000 * figures.seconds / pixelPages, figures.cpuSeconds);
        std::fflush(stdout);
    }

    // Start-up: a run of one one-page file against the converter alone on that page.
    {
        const QString tools = dir.filePath(QStringLiteral("tools"));
        dir.mkdir(QStringLiteral("tools"));
        writeToolFiles(tools);
        const QString page = singles.files.first();
        double alone = 0, whole = 0, first = 0;
        for (int round = 0; round < std::max(rounds, 3); ++round) {
            RunFigures figures;
            if (!convert({page}, RunSetup{}, work, out, &figures))
                return 1;
            QElapsedTimer timer;
            timer.start();
            QProcess converter;
            converter.start(tools + QStringLiteral("/nconvert"), {QStringLiteral("-out"), QStringLiteral("jpeg"), page});
            converter.waitForFinished(-1);
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            QFile::remove(page.chopped(4) + QStringLiteral(".jpg"));
            if (converter.exitCode() != 0) {
                std::fprintf(stderr, "the converter failed on %s\n", qPrintable(page));
                return 1;
            }
            alone = round == 0 ? seconds : std::min(alone, seconds);
            whole = round == 0 ? figures.seconds : std::min(whole, figures.seconds);
            first = round == 0 ? figures.writer.firstPictureSeconds
                               : std::min(first, figures.writer.firstPictureSeconds);
        }
        std::printf("start-up: one one-page file %.1f ms (first picture placed at %.1f ms), the converter alone "
                    "%.1f ms: %.2fx\n",
                    1000 * whole, 1000 * first, 1000 * alone, alone > 0 ? whole / alone : 0);
        std::fflush(stdout);
    }

    // The save's tail: from the last picture placed to the document renamed into place.
    {
        const QString picture = dir.filePath(QStringLiteral("noise.jpg"));
        if (!writeNoiseJpeg(picture, 2400, 3400)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(picture));
            return 1;
        }
        const qint64 pictures = std::max<qint64>(1, TailDocumentBytes / std::max<qint64>(1, QFileInfo(picture).size()));
        const QString target = dir.filePath(QStringLiteral("out/tail.doc"));
        DocumentWriter writer;
        writer.start();
        writer.addDocument();
        writer.expectSaveAs(target);
        QElapsedTimer timer;
        timer.start();
        for (qint64 i = 0; i < pictures; ++i) {
            if (i > 0)
                writer.insertPageBreak();
            writer.addPicture(picture);
        }
        const double placing = double(timer.nsecsElapsed()) / 1e9;
        settle();
        timer.restart();
        writer.saveAs(target);
        writer.quit();
        const double tail = double(timer.nsecsElapsed()) / 1e9;
        std::printf("save tail: %lld pictures, %.2f GB document: pictures placed in %.1f s, last picture to "
                    "document in place %.3f s\n",
                    qlonglong(pictures), double(QFileInfo(target).size()) / 1e9, placing, tail);
        std::fflush(stdout);
        QFile::remove(target);
    }

    // A started tool's figure also counts the run's pages it shared when it was forked, so it is
    // a bound on the tools' own peak.
    std::printf("peak memory of a combined run, each in a fresh process:\n");
    for (int count : {SmallMemoryFiles, LargeMemoryFiles}) {
        MemoryFigures memory;
        if (!measureMemory(memoryFiles.mid(0, count), work, out, &memory)) {
            std::fprintf(stderr, "the run of %d files in a child process failed\n", count);
            return 1;
        }
        std::printf("  %3d pages: run %.1f MB, tools at most %.1f MB\n", count * G4PagesPerFile, memory.runMegabytes,
                    memory.toolsMegabytes);
    }
    return 0;
}
