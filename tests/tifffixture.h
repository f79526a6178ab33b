#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <tiffio.h>

#include <memory>

// Small fixtures written at test time, so no binary test file is kept in the repository.
namespace fixture {

// Writes an 8-bit grayscale TIFF with one page per size; each page has its own gradient. Pages
// whose 0-based index is in damaged hold compressed data that cannot be decoded: a splitter copies
// them, a converter cannot read them.
inline bool writeGrayTiff(const QString &path, const QList<QSize> &pages, const QList<int> &damaged = {})
{
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(path.toLocal8Bit().constData(), "w"), &TIFFClose);
    if (!tiff)
        return false;
    for (qsizetype index = 0; index < pages.size(); ++index) {
        const QSize size = pages.at(index);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, uint32_t(size.width()));
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, uint32_t(size.height()));
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_ADOBE_DEFLATE));
        TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(16));
        TIFFSetField(tiff.get(), TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        if (damaged.contains(int(index))) {
            const QByteArray garbage(64, '\x5a');
            for (tstrip_t strip = 0; strip < TIFFNumberOfStrips(tiff.get()); ++strip) {
                if (TIFFWriteRawStrip(tiff.get(), strip, const_cast<char *>(garbage.data()), garbage.size()) < 0)
                    return false;
            }
            if (!TIFFWriteDirectory(tiff.get()))
                return false;
            continue;
        }
        QByteArray row(size.width(), '\0');
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                row[x] = char((x * 3 + y + int(index) * 40) & 0xff);
            if (TIFFWriteScanline(tiff.get(), row.data(), uint32_t(y), 0) < 0)
                return false;
        }
        if (!TIFFWriteDirectory(tiff.get()))
            return false;
    }
    return true;
}

} // namespace fixture
