#pragma once

#include <QSize>
#include <QString>

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>

// Reads what the tests check of a JPEG file written by the tools, with libjpeg itself, so the
// check does not depend on the program's own JPEG reader.
namespace fixture {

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
