#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <jpeglib.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

// Small fixtures written at test time, so no binary test file is kept in the repository.
namespace fixture {

// Writes an 8-bit grayscale TIFF with one page per size; each page has its own gradient.
inline bool writeGrayTiff(const QString &path, const QList<QSize> &pages)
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

// Width, height and colour components of a JPEG file; an empty size when it is not one.
struct JpegInfo
{
    QSize size;
    int components = 0;
};

struct JpegErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

inline JpegInfo readJpegInfo(const QString &path)
{
    FILE *file = std::fopen(path.toLocal8Bit().constData(), "rb");
    if (!file)
        return {};
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    // libjpeg's default error exit ends the process; come back here instead.
    errors.base.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegErrorManager *>(common->err)->jump, 1);
    };
    JpegInfo result;
    if (setjmp(errors.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, file);
        if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK)
            result = {QSize(int(info.image_width), int(info.image_height)), info.num_components};
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return result;
}

} // namespace fixture
