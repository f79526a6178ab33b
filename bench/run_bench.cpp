// Measures the whole conversion run, page extraction and document writer together, in combine
// and in separate mode, against the practical limit of one in-process libtiff + libjpeg loop over
// the same pages; then the run's peak memory at 50 and at 500 pages, each in a fresh process.
//   run_bench [SCALE] [ROUNDS]
// SCALE multiplies the set of 20 files x 10 bilevel G4 pages and 5 files x 5 grayscale pages
// (300-dpi A4, 2480 x 3508); the best of ROUNDS alternating rounds counts for each side.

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
    void setPictureHeight(qint16 points) override { m_writer.setPictureHeight(points); }
    void setPictureWidth(qint16 points) override { m_writer.setPictureWidth(points); }
    void insertBreak(qint16 type) override { m_writer.insertBreak(type); }
    void saveAs(const SaveAsArguments &args) override
    {
        QElapsedTimer timer;
        timer.start();
        m_writer.saveAs(args);
        m_time.saveSeconds += double(timer.nsecsElapsed()) / 1e9;
    }
    void quit() override { m_writer.quit(); }

private:
    DocumentWriter m_writer;
    WriterTime &m_time;
};

struct RunFigures
{
    double seconds = 0;
    WriterTime writer;
};

void emptyFolder(const QString &folder)
{
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
}

// One "Start Converting" over files into outputFolder, the run's working folder under workRoot.
// Fails unless the run ended with "Done." alone, reported nothing and saved every document.
bool convert(const QStringList &files, bool combine, const QString &workRoot, const QString &outputFolder,
             RunFigures *figures)
{
    ScriptedPlatform platform;
    platform.environmentValues.insert(QStringLiteral("TEMP"), workRoot);
    FakeRunControls controls;
    controls.items = files;
    controls.combine = combine;
    controls.folder = outputFolder + QLatin1Char('/');
    WriterTime writer;
    ConversionRun run(platform, controls, [&writer] { return std::make_unique<TimedWriter>(writer); });

    QElapsedTimer timer;
    timer.start();
    run.PushButton2_Click();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;

    const qsizetype expected = combine ? 1 : files.size();
    const qsizetype saved = QDir(outputFolder).entryList({QStringLiteral("*.doc")}, QDir::Files).size();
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
        *figures = {seconds, writer};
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
    if (!convert(arguments.mid(2), true, arguments.at(0), arguments.at(1), nullptr))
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

    std::printf("writing %d files x %d bilevel G4 pages and %d files x %d grayscale pages, A4 300 dpi...\n",
                G4Files * scale, G4PagesPerFile, GrayFiles * scale, GrayPagesPerFile);
    std::fflush(stdout);
    QStringList g4Files;
    QStringList files;
    int totalPages = 0;
    for (int i = 0; i < (G4Files + GrayFiles) * scale; ++i) {
        const bool g4 = i < G4Files * scale;
        const int pages = g4 ? G4PagesPerFile : GrayPagesPerFile;
        const QString path = dir.filePath(QStringLiteral("set/%1-%2.tif").arg(g4 ? "g4" : "gray").arg(i));
        if (!writePages(path, g4 ? PageKind::Bilevel : PageKind::Gray, pages, uint32_t(i * 100))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        (g4 ? g4Files : files).append(path);
        totalPages += pages;
    }
    files = g4Files + files;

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

    // The machine may be shared: the three sides are measured in alternating rounds and the best
    // round of each counts, which keeps their figures from the same conditions.
    RunFigures combined, separate;
    double limitSeconds = 0;
    int limitPages = 0;
    for (int round = 0; round < rounds; ++round) {
        RunFigures figures;
        if (!convert(files, true, work, out, &figures))
            return 1;
        if (round == 0 || figures.seconds < combined.seconds)
            combined = figures;
        if (!convert(files, false, work, out, &figures))
            return 1;
        if (round == 0 || figures.seconds < separate.seconds)
            separate = figures;
        QElapsedTimer timer;
        timer.start();
        const int pages = convertInProcess(files, limitFolder);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        removeImages(limitFolder);
        if (pages != totalPages) {
            std::fprintf(stderr, "the in-process loop converted %d of %d pages\n", pages, totalPages);
            return 1;
        }
        if (round == 0 || seconds < limitSeconds) {
            limitSeconds = seconds;
            limitPages = pages;
        }
    }

    const double limitRate = pagesPerSecond(limitPages, limitSeconds);
    std::printf("%d pages in %lld files\n", totalPages, qlonglong(files.size()));
    const auto report = [&](const char *mode, const RunFigures &f) {
        const double rate = pagesPerSecond(totalPages, f.seconds);
        const double writerSeconds = f.writer.addPictureSeconds + f.writer.saveSeconds;
        std::printf("%-9s %6.2f s = %6.2f pages/s, ratio to the limit %.2f (aim >= 0.60)\n", mode, f.seconds, rate,
                    rate / limitRate);
        std::printf("          per page: document writer %.1f ms (addPicture %.1f, saveAs %.1f), "
                    "extraction and the rest %.1f ms\n",
                    1000 * writerSeconds / totalPages, 1000 * f.writer.addPictureSeconds / totalPages,
                    1000 * f.writer.saveSeconds / totalPages, 1000 * (f.seconds - writerSeconds) / totalPages);
    };
    report("combine", combined);
    report("separate", separate);
    std::printf("limit     %6.2f s = %6.2f pages/s (in-process libtiff + libjpeg-turbo)\n", limitSeconds, limitRate);

    // A started tool's figure also counts the run's pages it shared when it was forked, so it is
    // a bound on the tools' own peak; extraction_bench measures each tool on its own.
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
