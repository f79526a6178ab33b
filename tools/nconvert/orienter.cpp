#include "orienter.h"

#include "converterror.h"
#include "memorybudget.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace kestrune::nconvert {

namespace {

// Upright rows made per pass over the kept page: each pass reads a narrow column band of every
// kept row, which stays in the cache, instead of striding down the whole page for every pixel.
// On a one-bit page the band is then one whole cache line (64 bytes) of each kept row.
constexpr std::uint32_t kBlockRows = 512;

// The eight 8-bit pixels (0 or 255) of each byte of a bilevel row; the first pixel is the high bit.
const std::array<std::uint64_t, 256> &expansions()
{
    static const std::array<std::uint64_t, 256> table = [] {
        std::array<std::uint64_t, 256> result{};
        for (unsigned byte = 0; byte < 256; ++byte) {
            std::uint8_t pixels[8];
            for (int k = 0; k < 8; ++k)
                pixels[k] = (byte >> (7 - k)) & 1 ? 255 : 0;
            std::memcpy(&result[byte], pixels, 8);
        }
        return result;
    }();
    return table;
}

// Packs eight 8-bit pixels (0 or 255) into one byte, the first pixel in the high bit.
std::uint8_t packEight(const std::uint8_t *pixels)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t word = 0;
        std::memcpy(&word, pixels, 8);
        // One multiplication gathers the top bit of each byte into the top byte, first pixel highest.
        return static_cast<std::uint8_t>((((word >> 7) & 0x0101010101010101ULL) * 0x8040201008040201ULL) >> 56);
    }
    std::uint8_t byte = 0;
    for (int k = 0; k < 8; ++k)
        byte |= static_cast<std::uint8_t>((pixels[k] >> 7) << (7 - k));
    return byte;
}

// Transposes an 8 x 8 bit matrix held row by row in the bytes of `m`, row 0 in the high byte and
// column 0 in each byte's high bit (Hacker's Delight, transpose8rS64).
std::uint64_t transposeEight(std::uint64_t m)
{
    m = (m & 0xAA55AA55AA55AA55ULL) | ((m & 0x00AA00AA00AA00AAULL) << 7) | ((m >> 7) & 0x00AA00AA00AA00AAULL);
    m = (m & 0xCCCC3333CCCC3333ULL) | ((m & 0x0000CCCC0000CCCCULL) << 14) | ((m >> 14) & 0x0000CCCC0000CCCCULL);
    m = (m & 0xF0F0F0F00F0F0F0FULL) | ((m & 0x00000000F0F0F0F0ULL) << 28) | ((m >> 28) & 0x00000000F0F0F0F0ULL);
    return m;
}

} // namespace

Orienter::Orienter(const StoredShape &shape, int orientation, MemoryBudget &budget, RowSink &sink)
    : m_shape(shape)
    , m_orientation(orientation)
    , m_sink(sink)
    , m_keptRowBytes(shape.bilevel ? (std::size_t(shape.width) + 7) / 8 : std::size_t(shape.width) * shape.components)
    // Mirrored columns are mirrored as the rows are kept, so every later read runs left to right.
    , m_mirrorKept(orientation == 3 || orientation == 7 || orientation == 8)
{
    const std::uint64_t rowBytes = std::uint64_t(shape.width) * shape.components;
    if (orientation == 2) {
        budget.reserve(rowBytes);
    } else if (orientation != 1) {
        budget.reserve(m_keptRowBytes, shape.height);
        const std::uint64_t uprightRowBytes = transposes(orientation) ? std::uint64_t(shape.height) * shape.components
                                                                       : rowBytes;
        const std::uint32_t rowsAtOnce = transposes(orientation) ? std::min(kBlockRows, shape.width) : 1;
        budget.reserve(uprightRowBytes * rowsAtOnce + rowBytes + 8);
    }
}

void Orienter::putRow(const std::uint8_t *row)
{
    if (m_rowsReceived >= m_shape.height)
        throw ConvertError("the image has more rows than it declares");
    ++m_rowsReceived;
    if (m_orientation == 1) {
        m_sink.putRow(row);
    } else if (m_orientation == 2) {
        mirror(row, m_row);
        m_sink.putRow(m_row.data());
    } else {
        keepRow(row);
    }
}

void Orienter::mirror(const std::uint8_t *row, std::vector<std::uint8_t> &into) const
{
    const std::size_t components = m_shape.components;
    into.resize(std::size_t(m_shape.width) * components);
    for (std::uint32_t x = 0; x < m_shape.width; ++x)
        std::memcpy(&into[std::size_t(m_shape.width - 1 - x) * components], row + x * components, components);
}

void Orienter::keepRow(const std::uint8_t *row)
{
    if (m_page.empty())
        m_page.allocate(m_keptRowBytes * m_shape.height);
    if (m_mirrorKept) {
        mirror(row, m_scratch);
        row = m_scratch.data();
    }
    std::uint8_t *kept = &m_page[(m_rowsReceived - 1) * m_keptRowBytes];
    if (!m_shape.bilevel) {
        std::memcpy(kept, row, m_keptRowBytes);
        return;
    }
    const std::uint32_t wholeBytes = m_shape.width / 8;
    for (std::uint32_t i = 0; i < wholeBytes; ++i)
        kept[i] = packEight(row + 8 * i);
    if (wholeBytes < m_keptRowBytes) {
        std::uint8_t last[8] = {};
        std::memcpy(last, row + 8 * wholeBytes, m_shape.width % 8);
        kept[wholeBytes] = packEight(last);
    }
}

void Orienter::finish()
{
    if (m_rowsReceived != m_shape.height)
        throw ConvertError("the image ended after " + std::to_string(m_rowsReceived) + " of "
                           + std::to_string(m_shape.height) + " rows");
    if (m_orientation == 1 || m_orientation == 2)
        return;
    if (!transposes(m_orientation))
        sendFlipped();
    else if (m_shape.bilevel)
        sendTransposedBilevel();
    else
        sendTransposedBytes();
    m_page.release();
}

// Orientations 3 and 4: the kept rows (mirrored for 3) go out bottom first.
void Orienter::sendFlipped()
{
    const auto &expand = expansions();
    m_row.resize(std::size_t(m_shape.width) * m_shape.components + 8);
    for (std::uint32_t y = 0; y < m_shape.height; ++y) {
        const std::uint8_t *kept = &m_page[(m_shape.height - 1 - y) * m_keptRowBytes];
        if (!m_shape.bilevel) {
            m_sink.putRow(kept);
            continue;
        }
        for (std::size_t i = 0; i < m_keptRowBytes; ++i)
            std::memcpy(&m_row[8 * i], &expand[kept[i]], 8);
        m_sink.putRow(m_row.data());
    }
}

// Orientations 5 to 8 on gray or RGB bytes: upright row y is kept column y, read from the first
// kept row to the last (5, 8) or back (6, 7).
void Orienter::sendTransposedBytes()
{
    const std::uint32_t keptRows = m_shape.height;
    const std::uint32_t uprightHeight = m_shape.width;
    const std::size_t components = m_shape.components;
    const std::size_t uprightRowBytes = std::size_t(keptRows) * components;
    const bool fromFirstRow = m_orientation == 5 || m_orientation == 8;
    m_row.resize(uprightRowBytes * std::min(kBlockRows, uprightHeight));
    for (std::uint32_t top = 0; top < uprightHeight; top += kBlockRows) {
        const std::uint32_t rows = std::min(kBlockRows, uprightHeight - top);
        for (std::uint32_t x = 0; x < keptRows; ++x) {
            const std::uint8_t *kept = &m_page[std::size_t(fromFirstRow ? x : keptRows - 1 - x) * m_keptRowBytes]
                                     + std::size_t(top) * components;
            std::uint8_t *out = &m_row[x * components];
            if (components == 1) {
                for (std::uint32_t i = 0; i < rows; ++i)
                    out[i * uprightRowBytes] = kept[i];
            } else {
                for (std::uint32_t i = 0; i < rows; ++i)
                    std::memcpy(out + i * uprightRowBytes, kept + i * components, components);
            }
        }
        for (std::uint32_t i = 0; i < rows; ++i)
            m_sink.putRow(&m_row[i * uprightRowBytes]);
    }
}

// Orientations 5 to 8 on kept bits: eight kept rows by eight columns at a time are turned as one
// bit matrix and written as eight pixels of each of eight upright rows.
void Orienter::sendTransposedBilevel()
{
    const auto &expand = expansions();
    const std::uint32_t keptRows = m_shape.height;
    const std::uint32_t uprightHeight = m_shape.width;
    const bool fromFirstRow = m_orientation == 5 || m_orientation == 8;
    m_row.resize(std::size_t(keptRows) * std::min(kBlockRows, uprightHeight));
    for (std::uint32_t top = 0; top < uprightHeight; top += kBlockRows) {
        const std::uint32_t rows = std::min(kBlockRows, uprightHeight - top);
        const std::uint32_t bytesAcross = (rows + 7) / 8;
        for (std::uint32_t x = 0; x < keptRows; x += 8) {
            const std::uint32_t group = std::min(8u, keptRows - x);
            const std::uint8_t *kept[8];
            for (std::uint32_t k = 0; k < group; ++k) {
                const std::uint32_t keptRow = fromFirstRow ? x + k : keptRows - 1 - x - k;
                kept[k] = &m_page[std::size_t(keptRow) * m_keptRowBytes + top / 8];
            }
            for (std::uint32_t b = 0; b < bytesAcross; ++b) {
                std::uint64_t matrix = 0;
                for (std::uint32_t k = 0; k < group; ++k)
                    matrix |= std::uint64_t(kept[k][b]) << (56 - 8 * k);
                matrix = transposeEight(matrix);
                const std::uint32_t uprightRows = std::min(8u, rows - 8 * b);
                for (std::uint32_t j = 0; j < uprightRows; ++j) {
                    const auto bits = static_cast<std::uint8_t>(matrix >> (56 - 8 * j));
                    std::memcpy(&m_row[std::size_t(8 * b + j) * keptRows + x], &expand[bits], group);
                }
            }
        }
        for (std::uint32_t i = 0; i < rows; ++i)
            m_sink.putRow(&m_row[std::size_t(i) * keptRows]);
    }
}

} // namespace kestrune::nconvert
