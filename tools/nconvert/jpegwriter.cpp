#include "jpegwriter.h"

#include "converterror.h"

#include <jerror.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace kestrune::nconvert {

// Every entry point sets the jump target first and keeps only trivial locals, so jumping back
// out of libjpeg skips no destructor.
JpegWriter::JpegWriter(std::FILE *out, const JpegShape &shape)
    : m_out(out)
    , m_shape(shape)
{
    if (shape.components == 1) {
        m_stripWidth = std::size_t((shape.width + DCTSIZE - 1) / DCTSIZE) * DCTSIZE;
        m_strip.resize(m_stripWidth * DCTSIZE);
    }
    m_info.err = jpeg_std_error(&m_error.base);
    m_error.base.error_exit = &JpegWriter::onError;
    m_error.base.output_message = &JpegWriter::onMessage;
    if (setjmp(m_error.jump)) {
        // The destructor does not run for a constructor that throws.
        jpeg_destroy_compress(&m_info);
        fail();
    }
    jpeg_create_compress(&m_info);
    jpeg_stdio_dest(&m_info, out);
    m_info.image_width = shape.width;
    m_info.image_height = shape.height;
    m_info.input_components = shape.components;
    m_info.in_color_space = shape.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&m_info);
    m_info.raw_data_in = m_strip.empty() ? FALSE : TRUE;
    jpeg_set_quality(&m_info, 90, TRUE);
    m_info.optimize_coding = shape.optimiseCoding && !shape.tables ? TRUE : FALSE;
    if (shape.tables)
        useTables(&m_info, *shape.tables);
    m_info.write_JFIF_header = TRUE;
    m_info.density_unit = static_cast<UINT8>(shape.densityUnit);
    m_info.X_density = shape.densityX;
    m_info.Y_density = shape.densityY;
    jpeg_start_compress(&m_info, TRUE);
}

JpegWriter::~JpegWriter()
{
    jpeg_destroy_compress(&m_info);
}

void JpegWriter::putRow(const std::uint8_t *row)
{
    if (setjmp(m_error.jump))
        fail();
    if (m_strip.empty()) {
        JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
        jpeg_write_scanlines(&m_info, rows, 1);
        return;
    }
    // The columns past the picture repeat its last one, as libjpeg's own edge expansion does.
    std::uint8_t *stripRow = &m_strip[std::size_t(m_stripRows) * m_stripWidth];
    std::memcpy(stripRow, row, m_shape.width);
    std::fill(stripRow + m_shape.width, stripRow + m_stripWidth, row[m_shape.width - 1]);
    if (++m_stripRows == DCTSIZE)
        writeStrip();
}

void JpegWriter::finish()
{
    if (setjmp(m_error.jump))
        fail();
    if (m_stripRows > 0) {
        // The rows past the picture repeat its last one, as libjpeg's own edge expansion does.
        const std::uint8_t *last = &m_strip[std::size_t(m_stripRows - 1) * m_stripWidth];
        for (int row = m_stripRows; row < DCTSIZE; ++row)
            std::memcpy(&m_strip[std::size_t(row) * m_stripWidth], last, m_stripWidth);
        writeStrip();
    }
    jpeg_finish_compress(&m_info);
}

// Called with the jump target set by the caller.
void JpegWriter::writeStrip()
{
    JSAMPROW rows[DCTSIZE];
    for (int row = 0; row < DCTSIZE; ++row)
        rows[row] = &m_strip[std::size_t(row) * m_stripWidth];
    JSAMPARRAY planes[1] = {rows};
    jpeg_write_raw_data(&m_info, planes, DCTSIZE);
    m_stripRows = 0;
}

void JpegWriter::teach(HuffmanTableStore &store, CodingKind kind)
{
    if (setjmp(m_error.jump))
        fail();
    // The file was empty when the writer began, so its position is the picture's bytes.
    const long bytes = std::ftell(m_out);
    if (bytes <= 0)
        return;
    if (m_shape.tables)
        store.observe(kind, m_shape.blocks(), std::uint64_t(bytes));
    else if (m_info.optimize_coding)
        store.learn(kind, &m_info, m_shape.blocks(), std::uint64_t(bytes));
}

void JpegWriter::fail() const
{
    if (m_error.base.msg_code == JERR_FILE_WRITE && m_error.systemError != 0)
        throw ConvertError("cannot write the JPEG file: " + std::generic_category().message(m_error.systemError));
    throw ConvertError(std::string("cannot write the JPEG file: ") + m_error.message);
}

void JpegWriter::onError(j_common_ptr info)
{
    auto *error = reinterpret_cast<ErrorManager *>(info->err);
    error->systemError = errno;
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

void JpegWriter::onMessage(j_common_ptr)
{
    // libjpeg's warnings would otherwise go to stderr, which carries only the one error line.
}

} // namespace kestrune::nconvert
