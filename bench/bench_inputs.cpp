// Writes the benchmarks' shapes of work as files, so that two builds of the program can be timed
// on the very same inputs from the command line (bench/compare_builds.sh):
//   bench_inputs DIR [PIXEL_PAGES]
// DIR/mixed: 20 files of 10 G4 pages and 5 files of 5 noisy grayscale pages (300-dpi A4);
// DIR/singles: 100 files of one G4 page; DIR/long: one file of 200 G4 pages; DIR/pixels: one file
// of PIXEL_PAGES one-pixel pages (5000 when not given: an older build may take 20 ms a page); DIR/one: one file of one G4 page.

#include "benchpages.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace kestrune::bench;

namespace {

bool write(const QString &path, bool written)
{
    if (!written)
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return written;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_inputs DIR [PIXEL_PAGES]\n");
        return 2;
    }
    const QDir root(arguments.at(1));
    const int pixelPages = arguments.size() > 2 ? arguments.at(2).toInt() : 5000;
    for (const char *shape : {"mixed", "singles", "long", "pixels", "one"}) {
        if (!root.mkpath(QString::fromLatin1(shape)))
            return write(root.filePath(QString::fromLatin1(shape)), false) ? 0 : 1;
    }
    // The same seeds as run_bench's shapes, so the figures of both speak of the same pages.
    for (int i = 0; i < 25; ++i) {
        const bool g4 = i < 20;
        const QString path = root.filePath(QStringLiteral("mixed/%1-%2.tif").arg(g4 ? "g4" : "gray").arg(i, 2, 10, QLatin1Char('0')));
        if (!write(path, writePages(path, g4 ? PageKind::Bilevel : PageKind::Gray, g4 ? 10 : 5, uint32_t(i * 100))))
            return 1;
    }
    for (int i = 0; i < 100; ++i) {
        const QString path = root.filePath(QStringLiteral("singles/single-%1.tif").arg(i, 3, 10, QLatin1Char('0')));
        if (!write(path, writePages(path, PageKind::Bilevel, 1, uint32_t(9000 + i))))
            return 1;
    }
    const QString longFile = root.filePath(QStringLiteral("long/long.tif"));
    const QString pixels = root.filePath(QStringLiteral("pixels/pixels.tif"));
    const QString one = root.filePath(QStringLiteral("one/one.tif"));
    if (!write(longFile, writePages(longFile, PageKind::Bilevel, 200, 7000)) || !write(pixels, writePixelPages(pixels, pixelPages))
        || !write(one, writePages(one, PageKind::Bilevel, 1, 9000)))
        return 1;
    return 0;
}
