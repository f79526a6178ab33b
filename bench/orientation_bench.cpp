// Times the converter on one huge bilevel G4 page, upright and turned a quarter (orientation 6,
// as scanners of large drawings and rolls write them), so the cost of the turn shows against the
// page itself. The converter is run as a run starts it, one page, its picture written as JPEG;
// the best of ROUNDS alternating rounds counts for each side.
//   orientation_bench CONVERTER [MEGAPIXELS] [ROUNDS]
// CONVERTER: the built or installed nconvert; MEGAPIXELS: the page's size (1000 when not given).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A page of drawing-like content: ruled lines and strokes of text in bands, so the G4 data is
// neither empty nor noise.
bool writeHugePage(const QString &path, uint32_t side, uint16_t orientation)
{
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(QFile::encodeName(path).constData(), "w8"), &TIFFClose);
    if (!tiff)
        return false;
    TIFF *t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
    TIFFSetField(t, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
    TIFFSetField(t, TIFFTAG_ORIENTATION, orientation);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(1024));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 400.0f);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 400.0f);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    std::vector<uint8_t> row(side / 8);
    for (uint32_t y = 0; y < side; ++y) {
        std::fill(row.begin(), row.end(), 0);
        const uint32_t band = y % 96;
        if (y % 2048 < 4) {
            std::fill(row.begin(), row.end(), 0xff); // a ruled line across the sheet
        } else if (band >= 20 && band < 70) {
            // Letter strokes: stems of varying width, a bar at the x-height.
            for (uint32_t byte = 0; byte < row.size(); ++byte) {
                const uint32_t letter = (byte + y / 96 * 7) % 11;
                if (letter < 6)
                    row[byte] = band == 44 || band == 45 ? 0xff : uint8_t(0xf0 >> (letter % 3));
            }
        }
        if (TIFFWriteScanline(t, row.data(), y, 0) < 0)
            return false;
    }
    return TIFFWriteDirectory(t) != 0;
}

double timeConversion(const QString &converter, const QString &page)
{
    QProcess process;
    process.setWorkingDirectory(QFileInfo(page).path());
    QElapsedTimer timer;
    timer.start();
    process.start(converter, {QStringLiteral("-out"), QStringLiteral("jpeg"), page});
    process.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s%s\n", qPrintable(converter), qPrintable(process.errorString()),
                     process.readAllStandardError().constData());
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: orientation_bench CONVERTER [MEGAPIXELS] [ROUNDS]\n");
        return 2;
    }
    const QString converter = QFileInfo(arguments.at(1)).absoluteFilePath();
    const double megapixels = arguments.size() > 2 ? arguments.at(2).toDouble() : 1000;
    const int rounds = arguments.size() > 3 ? arguments.at(3).toInt() : 3;
    const auto side = uint32_t(std::lround(std::sqrt(megapixels * 1e6) / 64) * 64);

    QTemporaryDir work;
    struct Side
    {
        const char *name;
        uint16_t orientation;
        QString page;
        double best = -1;
    };
    Side sides[] = {{"upright (1)", ORIENTATION_TOPLEFT, {}}, {"turned (6)", ORIENTATION_RIGHTTOP, {}}};
    for (Side &entry : sides) {
        const QString folder = work.filePath(QString::number(entry.orientation));
        QDir().mkpath(folder);
        entry.page = folder + QStringLiteral("/page.tif");
        if (!writeHugePage(entry.page, side, entry.orientation)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(entry.page));
            return 1;
        }
    }
    std::printf("one G4 page of %u x %u pixels (%.0f megapixels), best of %d rounds\n", side, side,
                double(side) * side / 1e6, rounds);
    for (int round = 0; round < rounds; ++round) {
        for (Side &entry : sides) {
            const double seconds = timeConversion(converter, entry.page);
            if (seconds < 0)
                return 1;
            if (entry.best < 0 || seconds < entry.best)
                entry.best = seconds;
        }
    }
    for (const Side &entry : sides)
        std::printf("  %-12s %7.2f s\n", entry.name, entry.best);
    std::printf("  turned / upright %.2fx\n", sides[1].best / sides[0].best);
    return 0;
}
