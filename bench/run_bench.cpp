// Measures the whole conversion run, page extraction and document writer together, as the window
// drives it, on three shapes of work: one file of 200 G4 pages, 200 files of one G4 page, and the
// mixed set of 20 files x 10 G4 pages and 5 files x 5 grayscale pages (300-dpi A4, 2480 x 3508).
// For each: the run with one converter per core, the same run with one converter at a time, and
// the practical limit of one in-process libtiff + libjpeg loop over the same pages; then the run's
// speed and document bytes per page with bilevel pages as JPEG and as PNG, and the run's peak
// memory at 50 and 500 pages, each in a fresh process.
//   run_bench [SCALE] [ROUNDS]
// SCALE multiplies every shape; the best of ROUNDS alternating rounds counts for each side.

#include "benchpages.h"
#include "convert/conversionrun.h"
#include "document/documentwriter.h"
#include "support/fakeruncontrols.h"
#include "support/scriptedplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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
constexpr int SinglePageFiles = 200;
constexpr int SmallMemoryFiles = 5;
constexpr int LargeMemoryFiles = 50;
const char *const ChildArgument = "--convert-child";

// Time spent inside the document writer, to tell it apart from the page extraction.
struct WriterTime
{
    double addPictureSeconds = 0;
    double saveSeconds = 0;
};

// The real document writer, with its two costly operations timed.
class TimedWriter : public WordSession
{
public:
    explicit TimedWriter(WriterTime &time) : m_time(time) {}
    void start() override { m_writer.start(); }
    void addDocument() override { m_writer.addDocument(); }
    void addPicture(const QString &fileName, bool linkToFile, bool saveWithDocument) override
    {
        QElapsedTimer timer;
        timer.start();
        m_writer.addPicture(fileName, linkToFile, saveWithDocument);
        m_time.addPictureSeconds += double(timer.nsecsElapsed()) / 1e9;
    }
    void setPictureDescription(const QString &text) override { m_writer.setPictureDescription(text); }
    void setPictureHeight(qint16 points) override { m_writer.setPictureHeight(points); }
    void setPictureWidth(qint16 points) override { m_writer.setPictureWidth(points); }
    void insertBreak(qint16 type) override { m_writer.insertBreak(type); }
    void saveAs(const QString &fileName) override
    {
        QElapsedTimer timer;
        timer.start();
        m_writer.saveAs(fileName);
        m_time.saveSeconds += double(timer.nsecsElapsed()) / 1e9;
    }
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

struct RunFigures
{
    double seconds = 0;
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
// Fails unless the run ended with "Done." alone, reported nothing and saved every document.
bool convert(const QStringList &files, const RunSetup &setup, const QString &workRoot, const QString &outputFolder,
             RunFigures *figures)
{
    const bool combine = setup.combine;
    ScriptedPlatform platform;
    platform.environmentValues.insert(QStringLiteral("TEMP"), workRoot);
    FakeRunControls controls;
    controls.items = files;
    controls.combine = combine;
    controls.folder = outputFolder + QLatin1Char('/');
    controls.converters = setup.converters;
    controls.bilevel = setup.bilevel;
    WriterTime writer;
    ConversionRun run(platform, controls, [&writer] { return std::make_unique<TimedWriter>(writer); });

    settle();
    QElapsedTimer timer;
    timer.start();
    run.run();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    const qsizetype expected = combine ? 1 : files.size();
    const qsizetype saved = QDir(outputFolder).entryList({QStringLiteral("*.doc")}, QDir::Files).size();
    const qint64 bytes = documentBytes(outputFolder);
    emptyFolder(outputFolder);
    if (!platform.shownMessages.isEmpty() || controls.messages != QStringList{QStringLiteral("Done.")}
        || saved != expected) {
        const QString reported = platform.shownMessages.isEmpty() ? controls.messages.join(QLatin1String(" / "))
                                                                  : platform.shownMessages.first().text;
        std::fprintf(stderr, "the run failed: %lld of %lld documents saved; %s\n", qlonglong(saved),
                     qlonglong(expected), qPrintable(reported));
        return false;
    }
    if (figures)
        *figures = {seconds, writer, bytes};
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
    if (scale < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: run_bench [SCALE] [ROUNDS]\n");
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

    std::printf("%-14s %6s %9s %9s %9s %7s %9s %13s\n", "shape", "pages", "run p/s", "limit p/s", "one-at p/s",
                "ratio", "speed-up", "writer ms/p");
    for (const Shape *shape : {&longFile, &singles, &mixed}) {
        // The machine may be shared: the three sides are measured in alternating rounds and the
        // best round of each counts, which keeps their figures from the same conditions.
        double runSeconds = 0, oneSeconds = 0, limitSeconds = 0;
        WriterTime writer;
        for (int round = 0; round < rounds; ++round) {
            RunFigures all, one;
            if (!convert(shape->files, RunSetup{true, 0}, work, out, &all)
                || !convert(shape->files, RunSetup{true, 1}, work, out, &one))
                return 1;
            settle();
            QElapsedTimer timer;
            timer.start();
            const int pages = convertInProcess(shape->files, limitFolder);
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            removeImages(limitFolder);
            if (pages != shape->pages) {
                std::fprintf(stderr, "the in-process loop converted %d of %d pages\n", pages, shape->pages);
                return 1;
            }
            if (round == 0 || all.seconds < runSeconds)
                writer = all.writer;
            runSeconds = round == 0 ? all.seconds : std::min(runSeconds, all.seconds);
            oneSeconds = round == 0 ? one.seconds : std::min(oneSeconds, one.seconds);
            limitSeconds = round == 0 ? seconds : std::min(limitSeconds, seconds);
        }
        const double run = pagesPerSecond(shape->pages, runSeconds);
        const double limit = pagesPerSecond(shape->pages, limitSeconds);
        const double oneAtATime = pagesPerSecond(shape->pages, oneSeconds);
        // The writer works on the run's own thread, so its time bounds what more converters can give.
        std::printf("%-14s %6d %9.2f %9.2f %9.2f %7.2f %9.2f %6.1f + %4.1f\n", shape->name, shape->pages, run, limit,
                    oneAtATime, run / limit, run / oneAtATime, 1000 * writer.addPictureSeconds / shape->pages,
                    1000 * writer.saveSeconds / shape->pages);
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
