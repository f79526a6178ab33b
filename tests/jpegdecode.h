#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

// Decodes a JPEG file written by the tools with libjpeg itself, so the tests' checks do not depend
// on the program's own JPEG reader. Plain C++, for the converter's tests in the tools-only build.
namespace fixture {

struct DecodedJpeg
{
    int width = 0;
    int height = 0;
    int components = 0;
    bool sawJfif = false;
    // As libjpeg reports them: its defaults when the file has no JFIF marker.
    int densityUnit = 0;
    unsigned densityX = 0;
    unsigned densityY = 0;
    std::vector<std::uint8_t> pixels; // 8-bit, components per pixel; only when asked for
};

struct JpegErrors
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Reads the header, and the pixels when withPixels; false when the file is not a JPEG that
// libjpeg decodes. Only trivial locals live between setjmp and libjpeg's jump back.
inline bool decodeJpeg(std::FILE *file, bool withPixels, DecodedJpeg *jpeg)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.base);
    // libjpeg's default error exit ends the process; come back here instead.
    errors.base.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JpegErrors *>(common->err)->jump, 1);
    };
    errors.base.output_message = [](j_common_ptr) {};
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    jpeg->width = int(info.image_width);
    jpeg->height = int(info.image_height);
    jpeg->components = info.num_components;
    jpeg->sawJfif = info.saw_JFIF_marker;
    jpeg->densityUnit = info.density_unit;
    jpeg->densityX = info.X_density;
    jpeg->densityY = info.Y_density;
    if (withPixels) {
        jpeg_start_decompress(&info);
        jpeg->width = int(info.output_width);
        jpeg->height = int(info.output_height);
        jpeg->components = info.output_components;
        jpeg->pixels.resize(std::size_t(info.output_width) * info.output_height * info.output_components);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &jpeg->pixels[std::size_t(info.output_scanline) * info.output_width * info.output_components];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace fixture
