#pragma once

#include "rowsink.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace kestrune::nconvert {

struct JpegShape
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 3; // 1 gray, 3 RGB
    int densityUnit = 0; // JFIF: 0 aspect ratio only, 1 dots per inch
    std::uint16_t densityX = 1;
    std::uint16_t densityY = 1;
};

// Writes a baseline JPEG at quality 90 with optimised Huffman tables into an open file, row by row.
class JpegWriter : public RowSink
{
public:
    JpegWriter(std::FILE *out, const JpegShape &shape);
    ~JpegWriter() override;
    JpegWriter(const JpegWriter &) = delete;
    JpegWriter &operator=(const JpegWriter &) = delete;

    void putRow(const std::uint8_t *row) override;
    // Writes the end of the picture; every row must have been given.
    void finish();

private:
    [[noreturn]] void fail() const;

    // libjpeg reports errors by calling a function that must not return; it jumps back here.
    struct ErrorManager
    {
        jpeg_error_mgr base;
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
    };
    static void onError(j_common_ptr info);
    static void onMessage(j_common_ptr info);

    ErrorManager m_error{};
    jpeg_compress_struct m_info{};
};

} // namespace kestrune::nconvert
