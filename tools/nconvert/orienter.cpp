#include "orienter.h"

#include "converterror.h"

#include <cstring>

namespace kestrune::nconvert {

Orienter::Orienter(std::uint32_t storedWidth, std::uint32_t storedHeight, int components, int orientation,
                   RowSink &sink)
    : m_width(storedWidth)
    , m_height(storedHeight)
    , m_components(components)
    , m_orientation(orientation)
    , m_sink(sink)
{
    const std::size_t rowBytes = std::size_t(storedWidth) * components;
    if (orientation == 2)
        m_row.resize(rowBytes);
    else if (orientation != 1)
        m_page.resize(rowBytes * storedHeight);
}

void Orienter::putRow(const std::uint8_t *row)
{
    if (m_rowsReceived >= m_height)
        throw ConvertError("the image has more rows than it declares");
    const std::size_t rowBytes = std::size_t(m_width) * m_components;
    ++m_rowsReceived;
    if (m_orientation == 1) {
        m_sink.putRow(row);
    } else if (m_orientation == 2) {
        for (std::uint32_t x = 0; x < m_width; ++x)
            std::memcpy(&m_row[std::size_t(m_width - 1 - x) * m_components], row + std::size_t(x) * m_components,
                        m_components);
        m_sink.putRow(m_row.data());
    } else {
        std::memcpy(&m_page[(m_rowsReceived - 1) * rowBytes], row, rowBytes);
    }
}

void Orienter::finish()
{
    if (m_rowsReceived != m_height)
        throw ConvertError("the image ended after " + std::to_string(m_rowsReceived) + " of "
                           + std::to_string(m_height) + " rows");
    if (m_orientation == 1 || m_orientation == 2)
        return;

    const bool swap = transposes(m_orientation);
    const std::uint32_t outWidth = swap ? m_height : m_width;
    const std::uint32_t outHeight = swap ? m_width : m_height;
    const std::size_t components = m_components;
    std::vector<std::uint8_t> out(std::size_t(outWidth) * components);
    // For each upright pixel (x, y): the stored row and column it comes from.
    for (std::uint32_t y = 0; y < outHeight; ++y) {
        for (std::uint32_t x = 0; x < outWidth; ++x) {
            std::uint32_t row = 0;
            std::uint32_t column = 0;
            switch (m_orientation) {
            case 3: row = m_height - 1 - y; column = m_width - 1 - x; break;
            case 4: row = m_height - 1 - y; column = x; break;
            case 5: row = x; column = y; break;
            case 6: row = m_height - 1 - x; column = y; break;
            case 7: row = m_height - 1 - x; column = m_width - 1 - y; break;
            case 8: row = x; column = m_width - 1 - y; break;
            default: break;
            }
            const std::uint8_t *from = &m_page[(std::size_t(row) * m_width + column) * components];
            for (std::size_t c = 0; c < components; ++c)
                out[x * components + c] = from[c];
        }
        m_sink.putRow(out.data());
    }
}

} // namespace kestrune::nconvert
