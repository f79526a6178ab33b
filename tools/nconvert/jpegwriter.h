#pragma once

#include "huffmantables.h"
#include "rowsink.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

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
    // Huffman tables made for the picture: fewer bytes, but the encoder then holds every
    // coefficient of the picture until its end (coefficientBytes()).
    bool optimiseCoding = true;
    // Tables made before for pictures of its kind, coded in one pass instead; they take the
    // place of optimiseCoding.
    const CodingTables *tables = nullptr;

    // The picture's 8 x 8 blocks, RGB with its colour halved each way as libjpeg's defaults store it.
    std::uint64_t blocks() const
    {
        return components == 1 ? std::uint64_t((width + 7) / 8) * ((height + 7) / 8)
                               : std::uint64_t((width + 15) / 16) * ((height + 15) / 16) * 6;
    }
    // The memory libjpeg holds for optimised coding: 64 two-byte coefficients per block.
    std::uint64_t coefficientBytes() const { return blocks() * 64 * 2; }
};

// Writes a baseline JPEG at quality 90 into an open file, row by row.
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
    // After finish(): tells `store` what the picture showed of its kind, the tables made for it
    // or how the tables it was given did.
    void teach(HuffmanTableStore &store, CodingKind kind);

private:
    [[noreturn]] void fail() const;
    void writeStrip();

    // libjpeg reports errors by calling a function that must not return; it jumps back here.
    struct ErrorManager
    {
        jpeg_error_mgr base;
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
        int systemError; // errno when libjpeg failed: its own text for a failed write does not say why
    };
    static void onError(j_common_ptr info);
    static void onMessage(j_common_ptr info);

    ErrorManager m_error{};
    jpeg_compress_struct m_info{};
    std::FILE *m_out = nullptr;
    JpegShape m_shape;
    // Gray pictures are given to libjpeg as raw data, eight rows at a time, each row widened to
    // whole blocks: libjpeg's own way copies every sample one at a time on its way in.
    std::vector<std::uint8_t> m_strip;
    std::size_t m_stripWidth = 0;
    int m_stripRows = 0;
};

} // namespace kestrune::nconvert
