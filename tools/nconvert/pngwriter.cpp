#include "pngwriter.h"

#include "converterror.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>

#include <zlib.h>

namespace kestrune::nconvert {

// As with libjpeg: every entry point sets the jump target first and keeps only trivial locals,
// so jumping back out of libpng skips no destructor.
PngWriter::PngWriter(std::FILE *out, const PngShape &shape)
    : m_width(shape.width)
    , m_bitDepth(shape.palette.empty() ? 0 : shape.bitDepth)
    , m_packed((std::size_t(shape.width) * std::size_t(shape.palette.empty() ? 1 : shape.bitDepth) + 7) / 8)
{
    for (const auto &colour : shape.palette)
        m_colours.push_back(png_color{colour[0], colour[1], colour[2]});
    m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngWriter::onError, &PngWriter::onWarning);
    if (m_png)
        m_info = png_create_info_struct(m_png);
    if (!m_info) {
        png_destroy_write_struct(&m_png, nullptr);
        throw std::bad_alloc();
    }
    if (setjmp(png_jmpbuf(m_png))) {
        // The destructor does not run for a constructor that throws.
        png_destroy_write_struct(&m_png, &m_info);
        fail();
    }
    png_init_io(m_png, out);
    png_set_IHDR(m_png, m_info, shape.width, shape.height, m_bitDepth ? m_bitDepth : 1,
                 m_bitDepth ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (m_bitDepth)
        png_set_PLTE(m_png, m_info, m_colours.data(), int(m_colours.size()));
    if (shape.hasDensity) {
        png_set_pHYs(m_png, m_info, shape.densityX, shape.densityY,
                     shape.densityPerMetre ? PNG_RESOLUTION_METER : PNG_RESOLUTION_UNKNOWN);
    }
    // Filters only cost time on 1-bit rows, which deflate packs well as they are. On scanned text
    // pages, level 5 with the filtered strategy packs a little tighter than zlib's default level 6
    // in half its time, which keeps these pages no slower to convert than as JPEG.
    png_set_filter(m_png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(m_png, 5);
    png_set_compression_strategy(m_png, Z_FILTERED);
    png_write_info(m_png, m_info);
}

PngWriter::~PngWriter()
{
    png_destroy_write_struct(&m_png, &m_info);
}

void PngWriter::putRow(const std::uint8_t *row)
{
    std::memset(m_packed.data(), 0, m_packed.size());
    if (m_bitDepth) {
        // Indices packed from the left of each byte, as PNG stores pixels of fewer than 8 bits.
        const int perByte = 8 / m_bitDepth;
        for (std::uint32_t x = 0; x < m_width; ++x) {
            const int shift = 8 - m_bitDepth * (int(x % unsigned(perByte)) + 1);
            m_packed[x / unsigned(perByte)] |= static_cast<std::uint8_t>(row[x] << shift);
        }
    } else {
        // 1 is white in a 1-bit grayscale PNG, as 255 is in the rows.
        for (std::uint32_t x = 0; x < m_width; ++x)
            m_packed[x >> 3] |= static_cast<std::uint8_t>((row[x] >> 7) << (7 - (x & 7)));
    }
    if (setjmp(png_jmpbuf(m_png)))
        fail();
    png_write_row(m_png, m_packed.data());
}

void PngWriter::finish()
{
    if (setjmp(png_jmpbuf(m_png)))
        fail();
    png_write_end(m_png, m_info);
}

void PngWriter::fail() const
{
    if (std::string_view(m_message) == "Write Error" && m_systemError != 0)
        throw ConvertError("cannot write the PNG file: " + std::generic_category().message(m_systemError));
    throw ConvertError(std::string("cannot write the PNG file: ") + m_message);
}

void PngWriter::onError(png_structp png, png_const_charp message)
{
    auto *self = static_cast<PngWriter *>(png_get_error_ptr(png));
    self->m_systemError = errno;
    std::strncpy(self->m_message, message, sizeof self->m_message - 1);
    png_longjmp(png, 1);
}

void PngWriter::onWarning(png_structp, png_const_charp)
{
    // stderr carries only the one error line.
}

} // namespace kestrune::nconvert
