#pragma once

#include "rowsink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kestrune::nconvert {

// A palette page's upright RGB rows kept as indices into the colours they use, for a palette PNG:
// no more than mostColours colours, or the page is given up (overflowed()) and the rest ignored.
class PaletteCollector : public RowSink
{
public:
    PaletteCollector(std::uint32_t width, std::uint32_t height, std::size_t mostColours);

    void putRow(const std::uint8_t *rgb) override;
    void finish() {}

    bool overflowed() const { return m_overflowed; }
    const std::vector<std::array<std::uint8_t, 3>> &colours() const { return m_colours; }
    // Row y's indices, one a byte.
    const std::uint8_t *row(std::uint32_t y) const { return m_indices.data() + std::size_t(y) * m_width; }
    // The fewest bits per pixel (1, 2, 4 or 8) that index every colour.
    int bitDepth() const;

private:
    std::uint32_t m_width;
    std::size_t m_mostColours;
    std::vector<std::uint8_t> m_indices;
    std::vector<std::array<std::uint8_t, 3>> m_colours;
    std::unordered_map<std::uint32_t, std::uint8_t> m_indexOf;
    std::uint32_t m_rows = 0;
    bool m_overflowed = false;
};

} // namespace kestrune::nconvert
