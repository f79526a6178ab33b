// Measures recognised text on pages of known text (A4, 1-bit G4, set in Liberation Serif): the
// same pages at 300 dpi and as fax pages of 204 x 98 dpi; and the character error rate on the
// kinds of real scan (shaded JPEG-noisy gray pages, small print, skewed columns, a table,
// speckled and skewed fax pages), ours beside Debian's tesseract command on the same files. For each: pages per second and the
// character error rate against the known text, of the whole run with recognition on (one
// converter per core), of Debian's tesseract command (one process per page, as many at once as
// there are cores, each with one thread as ours) and of ocrmypdf --jobs CORES --sidecar on one
// multi-page file of the same pages; the best of ROUNDS alternating rounds counts for each. Then
// the peak memory of one recognising converter and of the whole run at MEMORY_PAGES pages, each
// run in a fresh process.
//   ocr_bench [PAGES] [ROUNDS] [MEMORY_PAGES...]
// Not part of the test suite: it takes minutes and measures speed.

#include "benchpages.h"
#include "convert/conversionrun.h"
#include "document/documentwriter.h"
#include "fixtures/fakewindow.h"
#include "fixtures/scriptedplatform.h"
#include "fixtures/textpages.h"
#include "fixtures/zipmember.h"
#include "util/usablecores.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <sys/resource.h>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <string_view>

using namespace kestrune;

namespace {

const char *const ChildArgument = "--run-child";

struct Figures
{
    double seconds = 0;
    double errorRate = -1;
    QString failure;
};

// The text that follows each picture of the document, in picture order.
QStringList textAfterEachPicture(const QString &document)
{
    QStringList texts;
    QXmlStreamReader xml(test::zipMember(document, "word/document.xml"));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("docPr"))
            texts.append(QString());
        else if (xml.name() == QLatin1String("t") && !texts.isEmpty())
            texts.last() += xml.readElementText() + QLatin1Char('\n');
    }
    return texts;
}

// The error rate over all pages: every page's edit distance over all reference characters.
double errorRate(const QStringList &texts, const QStringList &references)
{
    double errors = 0;
    double characters = 0;
    for (qsizetype i = 0; i < references.size(); ++i) {
        const double length = double(test::normalisedText(references.at(i)).size());
        errors += test::characterErrorRate(texts.value(i), references.at(i)) * length;
        characters += length;
    }
    return characters > 0 ? errors / characters : 0;
}

// One combined run with recognition in `language`; the document lands in outputFolder.
bool runOurs(const QStringList &files, const QString &workRoot, const QString &outputFolder, QString *failure)
{
    ScriptedPlatform platform;
    platform.environmentValues.insert(QStringLiteral("TEMP"), workRoot);
    FakeWindow window;
    window.items = files;
    window.folder = outputFolder + QLatin1Char('/');
    window.language = QStringLiteral("eng");
    ConversionRun run(platform, window, [] { return std::make_unique<DocumentWriter>(); });
    run.run(window.request());
    if (!platform.shownMessages.isEmpty() || window.messages.size() != 1
        || !window.messages.first().startsWith(QLatin1String("Done.\n"))) {
        *failure = platform.shownMessages.isEmpty() ? window.messages.join(QLatin1String(" / "))
                                                    : platform.shownMessages.first().text;
        return false;
    }
    return true;
}

Figures measureOurs(const QStringList &files, const QStringList &references, const QString &work)
{
    const QString output = work + QStringLiteral("/ours");
    QDir(output).removeRecursively();
    QDir().mkpath(output);
    Figures figures;
    QElapsedTimer timer;
    timer.start();
    if (!runOurs(files, work, output, &figures.failure))
        return figures;
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    figures.errorRate = errorRate(textAfterEachPicture(output + QStringLiteral("/convert_result.doc")), references);
    return figures;
}

QProcessEnvironment oneThread()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    return environment;
}

// `tesseract PAGE OUT` for every page, `cores` of them at once.
Figures measureTesseract(const QStringList &files, const QStringList &references, const QString &work, int cores)
{
    const QString output = work + QStringLiteral("/tesseract");
    QDir(output).removeRecursively();
    QDir().mkpath(output);
    Figures figures;
    QElapsedTimer timer;
    timer.start();
    std::deque<std::unique_ptr<QProcess>> running;
    for (qsizetype i = 0; i <= files.size(); ++i) {
        while (!running.empty() && (i == files.size() || qsizetype(running.size()) >= cores)) {
            running.front()->waitForFinished(-1);
            if (running.front()->exitCode() != 0)
                figures.failure = QString::fromLocal8Bit(running.front()->readAllStandardError());
            running.pop_front();
        }
        if (i == files.size())
            break;
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(oneThread());
        process->start(QStringLiteral("tesseract"), {files.at(i), output + QStringLiteral("/%1").arg(i), QStringLiteral("-l"), QStringLiteral("eng")});
        running.push_back(std::move(process));
    }
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    QStringList texts;
    for (qsizetype i = 0; i < files.size(); ++i) {
        QFile text(output + QStringLiteral("/%1.txt").arg(i));
        texts.append(text.open(QIODevice::ReadOnly) ? QString::fromUtf8(text.readAll()) : QString());
    }
    figures.errorRate = errorRate(texts, references);
    return figures;
}

// ocrmypdf --jobs CORES --sidecar on one file of all the pages; the sidecar ends each page with a form feed.
Figures measureOcrmypdf(const QString &allPages, const QStringList &references, const QString &work, int cores)
{
    const QString sidecar = work + QStringLiteral("/ocrmypdf.txt");
    QFile::remove(sidecar);
    Figures figures;
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("ocrmypdf"), {QStringLiteral("--jobs"), QString::number(cores), QStringLiteral("--sidecar"),
                                               sidecar, QStringLiteral("-q"), allPages, work + QStringLiteral("/ocrmypdf.pdf")});
    process.waitForFinished(-1);
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    if (process.exitCode() != 0) {
        figures.failure = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return figures;
    }
    QFile text(sidecar);
    const QStringList texts = text.open(QIODevice::ReadOnly) ? QString::fromUtf8(text.readAll()).split(QLatin1Char('\f')) : QStringList();
    figures.errorRate = errorRate(texts, references);
    return figures;
}

void keepBest(Figures &best, const Figures &round)
{
    if (!round.failure.isEmpty())
        best.failure = round.failure;
    if (round.errorRate >= 0 && (best.errorRate < 0 || round.seconds < best.seconds)) {
        best.seconds = round.seconds;
        best.errorRate = round.errorRate;
    }
}

QString cell(const Figures &figures, int pages)
{
    if (figures.errorRate < 0)
        return QStringLiteral("failed: ") + figures.failure.left(60);
    return QStringLiteral("%1 pages/s  CER %2 %").arg(pages / figures.seconds, 6, 'f', 2).arg(figures.errorRate * 100, 5, 'f', 2);
}

// "--run-child WORK OUTPUT FILE...": one run with recognition, then the largest peak of the tools
// it started, in kilobytes. Started through "--peak", which adds this process's own.
int runChild(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(2);
    if (arguments.size() < 3)
        return 2;
    QString failure;
    if (!runOurs(arguments.mid(2), arguments.at(0), arguments.at(1), &failure)) {
        std::fprintf(stderr, "the run failed: %s\n", qPrintable(failure));
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("tools %ld\n", usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc > 2 && std::string_view(argv[1]) == "--peak")
        return bench::reportPeakOfChild(argv + 2);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && std::string_view(argv[1]) == ChildArgument)
        return runChild(argc, argv);
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int pages = arguments.size() > 1 ? arguments.at(1).toInt() : 20;
    const int rounds = arguments.size() > 2 ? arguments.at(2).toInt() : 3;
    QList<int> memoryPages;
    for (qsizetype i = 3; i < arguments.size(); ++i)
        memoryPages << arguments.at(i).toInt();
    const int cores = usableCores();
    QTemporaryDir work;

    struct Variant
    {
        const char *name;
        int dpiX;
        int dpiY;
        QStringList files;
        QString allPages;
        Figures ours, tesseract, ocrmypdf;
    };
    std::vector<Variant> variants{{"300 dpi", 300, 300, {}, {}, {}, {}, {}}, {"fax 204x98", 204, 98, {}, {}, {}, {}, {}}};
    QStringList references;
    for (int i = 0; i < pages; ++i)
        references << test::samplePageText(i);
    for (Variant &variant : variants) {
        const QString folder = work.filePath(QString::fromLatin1(variant.name).replace(' ', '-'));
        QDir().mkpath(folder);
        for (int i = 0; i < pages; ++i) {
            variant.files << folder + QStringLiteral("/page-%1.tif").arg(i + 1, 3, 10, QLatin1Char('0'));
            const QString problem = test::writeTextPages(variant.files.last(), {references.at(i)}, variant.dpiX, variant.dpiY);
            if (!problem.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(problem));
                return 1;
            }
        }
        variant.allPages = folder + QStringLiteral("/all.tif");
        if (!test::writeTextPages(variant.allPages, references, variant.dpiX, variant.dpiY).isEmpty())
            return 1;
    }

    std::printf("%d pages of known text per kind, %d cores, best of %d rounds\n", pages, cores, rounds);
    for (int round = 0; round < rounds; ++round) {
        for (Variant &variant : variants) {
            keepBest(variant.ours, measureOurs(variant.files, references, work.path()));
            keepBest(variant.tesseract, measureTesseract(variant.files, references, work.path(), cores));
            keepBest(variant.ocrmypdf, measureOcrmypdf(variant.allPages, references, work.path(), cores));
        }
    }
    // The kinds of real scan, a page of each per seed: character error rates, ours beside tesseract's.
    std::printf("\nreal-scan kinds, %d pages each (character error rate):\n", std::max(1, pages / 4));
    std::printf("  %-42s %10s %10s\n", "kind", "kestrune", "tesseract");
    const QList<test::ScanKind> kindsOfFirstSeed = test::realScanKinds(0);
    for (qsizetype k = 0; k < kindsOfFirstSeed.size(); ++k) {
        const QString folder = work.filePath(QStringLiteral("kind-%1").arg(k));
        QDir().mkpath(folder);
        QStringList files;
        QStringList texts;
        for (int seed = 0; seed < std::max(1, pages / 4); ++seed) {
            const test::ScanKind kind = test::realScanKinds(seed).at(k);
            files << folder + QStringLiteral("/page-%1.tif").arg(seed + 1, 3, 10, QLatin1Char('0'));
            texts << test::scanPageReference(kind.text);
            if (!test::writeScanPage(files.last(), kind.text, kind.look).isEmpty())
                return 1;
        }
        const Figures ours = measureOurs(files, texts, work.path());
        const Figures tesseract = measureTesseract(files, texts, work.path(), cores);
        std::printf("  %-42s %10.3f %10.3f\n", qPrintable(kindsOfFirstSeed.at(k).name), ours.errorRate, tesseract.errorRate);
    }

    for (const Variant &variant : variants) {
        std::printf("\n%s:\n", variant.name);
        std::printf("  kestrune, recognition on      %s\n", qPrintable(cell(variant.ours, pages)));
        std::printf("  tesseract, a process per page %s\n", qPrintable(cell(variant.tesseract, pages)));
        std::printf("  ocrmypdf --jobs %d --sidecar   %s\n", cores, qPrintable(cell(variant.ocrmypdf, pages)));
        if (variant.ours.errorRate >= 0 && variant.ocrmypdf.errorRate >= 0)
            std::printf("  kestrune / ocrmypdf speed     %.2fx\n", variant.ocrmypdf.seconds / variant.ours.seconds);
    }

    if (!memoryPages.isEmpty())
        std::printf("\npeak memory of a run with recognition, each in a fresh process:\n");
    for (const int count : memoryPages) {
        // The 300-dpi pages, over and over: one file of `count` pages.
        QStringList texts;
        for (int i = 0; i < count; ++i)
            texts << references.at(i % pages);
        const QString file = work.filePath(QStringLiteral("memory-%1.tif").arg(count));
        if (!test::writeTextPages(file, texts, 300, 300).isEmpty())
            return 1;
        const QString output = work.filePath(QStringLiteral("memory-out"));
        QDir(output).removeRecursively();
        QDir().mkpath(output);
        const QList<QByteArray> lines = bench::outputOfFreshChild(QCoreApplication::applicationFilePath(),
                                                                  {QString::fromLatin1(ChildArgument), work.path(), output, file})
                                            .trimmed()
                                            .split('\n');
        if (lines.size() < 2 || !lines.at(lines.size() - 2).startsWith("tools ")) {
            std::fprintf(stderr, "the run of %d pages failed\n", count);
            return 1;
        }
        std::printf("  %4d pages: run %.0f MB, largest converter %.0f MB\n", count, lines.last().toDouble() / 1024.0,
                    lines.at(lines.size() - 2).mid(6).toDouble() / 1024.0);
        QFile::remove(file);
    }
    return 0;
}
