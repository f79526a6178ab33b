#include "orienter.h"

#include "converterror.h"
#include "memorybudget.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kestrune::nconvert {

namespace {

// Upright rows made per pass over the kept page: each pass reads a narrow column band of every
// kept row, which stays in the cache, instead of striding down the whole page for every pixel.
constexpr std::uint32_t kBlockRows = 64;

std::uint8_t bilevelAt(const std::uint8_t *row, std::uint32_t column)
{
    return (row[column >> 3] >> (7 - (column & 7))) & 1 ? 255 : 0;
}

} // namespace

Orienter::Orienter(const StoredShape &shape, int orientation, MemoryBudget &budget, RowSink &sink)
    : m_shape(shape)
    , m_orientation(orientation)
    , m_sink(sink)
    , m_keptRowBytes(shape.bilevel ? (std::size_t(shape.width) + 7) / 8 : std::size_t(shape.width) * shape.components)
{
    const std::uint64_t rowBytes = std::uint64_t(shape.width) * shape.components;
    if (orientation == 2) {
        budget.reserve(rowBytes);
    } else if (orientation != 1) {
        budget.reserve(m_keptRowBytes, shape.height);
        const std::uint64_t uprightRowBytes = transposes(orientation) ? std::uint64_t(shape.height) * shape.components
                                                                       : rowBytes;
        const std::uint32_t rowsAtOnce = transposes(orientation) ? std::min(kBlockRows, shape.width) : 1;
        budget.reserve(uprightRowBytes, rowsAtOnce);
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
        const std::size_t components = m_shape.components;
        m_row.resize(std::size_t(m_shape.width) * components);
        for (std::uint32_t x = 0; x < m_shape.width; ++x)
            std::memcpy(&m_row[std::size_t(m_shape.width - 1 - x) * components], row + x * components, components);
        m_sink.putRow(m_row.data());
    } else {
        keepRow(row);
    }
}

void Orienter::keepRow(const std::uint8_t *row)
{
    if (m_page.empty())
        m_page.resize(m_keptRowBytes * m_shape.height);
    std::uint8_t *kept = &m_page[(m_rowsReceived - 1) * m_keptRowBytes];
    if (!m_shape.bilevel) {
        std::memcpy(kept, row, m_keptRowBytes);
        return;
    }
    std::memset(kept, 0, m_keptRowBytes);
    for (std::uint32_t x = 0; x < m_shape.width; ++x)
        kept[x >> 3] |= static_cast<std::uint8_t>((row[x] >> 7) << (7 - (x & 7)));
}

void Orienter::finish()
{
    if (m_rowsReceived != m_shape.height)
        throw ConvertError("the image ended after " + std::to_string(m_rowsReceived) + " of "
                           + std::to_string(m_shape.height) + " rows");
    if (m_orientation == 1 || m_orientation == 2)
        return;
    if (transposes(m_orientation))
        sendTransposed();
    else
        sendFlipped();
    m_page = {};
}

// Orientations 3 and 4: the kept rows go out bottom first, mirrored for 3.
void Orienter::sendFlipped()
{
    const std::uint32_t width = m_shape.width;
    const std::size_t components = m_shape.components;
    m_row.resize(std::size_t(width) * components);
    for (std::uint32_t y = 0; y < m_shape.height; ++y) {
        const std::uint8_t *kept = &m_page[(m_shape.height - 1 - y) * m_keptRowBytes];
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t column = m_orientation == 3 ? width - 1 - x : x;
            if (m_shape.bilevel)
                m_row[x] = bilevelAt(kept, column);
            else
                std::memcpy(&m_row[x * components], kept + column * components, components);
        }
        m_sink.putRow(m_row.data());
    }
}

void Orienter::sendTransposed()
{
    if (m_shape.bilevel) {
        sendTransposedWith([](const std::uint8_t *kept, std::uint32_t column, std::uint8_t *out) {
            *out = bilevelAt(kept, column);
        });
    } else if (m_shape.components == 1) {
        sendTransposedWith([](const std::uint8_t *kept, std::uint32_t column, std::uint8_t *out) {
            *out = kept[column];
        });
    } else {
        sendTransposedWith([](const std::uint8_t *kept, std::uint32_t column, std::uint8_t *out) {
            std::memcpy(out, kept + std::size_t(column) * 3, 3);
        });
    }
}

// Orientations 5 to 8: upright row y is kept column y (or its mirror), read from the first kept
// row to the last (or back). A block of upright rows is filled in one pass over the kept rows.
template<typename Pixel>
void Orienter::sendTransposedWith(Pixel pixel)
{
    const std::uint32_t keptRows = m_shape.height;
    const std::uint32_t uprightHeight = m_shape.width;
    const std::size_t components = m_shape.components;
    const std::size_t uprightRowBytes = std::size_t(keptRows) * components;
    const bool fromFirstRow = m_orientation == 5 || m_orientation == 8;
    const bool fromFirstColumn = m_orientation == 5 || m_orientation == 6;
    m_row.resize(uprightRowBytes * std::min(kBlockRows, uprightHeight));
    for (std::uint32_t top = 0; top < uprightHeight; top += kBlockRows) {
        const std::uint32_t rows = std::min(kBlockRows, uprightHeight - top);
        for (std::uint32_t x = 0; x < keptRows; ++x) {
            const std::uint8_t *kept = &m_page[std::size_t(fromFirstRow ? x : keptRows - 1 - x) * m_keptRowBytes];
            std::uint8_t *out = &m_row[x * components];
            for (std::uint32_t i = 0; i < rows; ++i, out += uprightRowBytes) {
                const std::uint32_t y = top + i;
                pixel(kept, fromFirstColumn ? y : m_shape.width - 1 - y, out);
            }
        }
        for (std::uint32_t i = 0; i < rows; ++i)
            m_sink.putRow(&m_row[i * uprightRowBytes]);
    }
}

} // namespace kestrune::nconvert
