#include "jpegwriter.h"

#include "converterror.h"

#include <jerror.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace kestrune::nconvert {

// Every entry point sets the jump target first and keeps only trivial locals, so jumping back
// out of libjpeg skips no destructor.
JpegWriter::JpegWriter(std::FILE *out, const JpegShape &shape)
    : m_out(out)
    , m_shape(shape)
{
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
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
    jpeg_write_scanlines(&m_info, rows, 1);
}

void JpegWriter::finish()
{
    if (setjmp(m_error.jump))
        fail();
    jpeg_finish_compress(&m_info);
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
