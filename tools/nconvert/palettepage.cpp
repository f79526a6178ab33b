/*
 * Builds a palette of at most mostColours RGB colours and one index per pixel, row by row, until a
 * colour beyond the limit appears. After that, later rows keep their slots but are no longer
 * indexed. bitDepth then picks the smallest PNG depth that holds the colours found.
 */
#include "palettepage.h"

namespace kestrune::nconvert {

PaletteCollector::PaletteCollector(std::uint32_t width, std::uint32_t height, std::size_t mostColours)
    : m_width(width), m_mostColours(mostColours), m_indices(std::size_t(width) * height)
{
}

void PaletteCollector::putRow(const std::uint8_t *rgb)
{
    std::uint8_t *out = m_indices.data() + std::size_t(m_rows++) * m_width;
    if (m_overflowed)
        return;
    // Neighbouring pixels mostly share a colour: the last one found is tried first.
    std::uint32_t lastKey = 0xFFFFFFFFu;
    // No 24-bit key equals 0xFFFFFFFF, so the first pixel of each row is always looked up.
    std::uint8_t lastIndex = 0;
    for (std::uint32_t x = 0; x < m_width; ++x, rgb += 3) {
        const std::uint32_t key = std::uint32_t(rgb[0]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[2];
        if (key != lastKey) {
            auto found = m_indexOf.find(key);
            if (found == m_indexOf.end()) {
                // A new colour beyond the limit marks the collector overflowed and leaves the rest
                // of this row unindexed.
                if (m_colours.size() == m_mostColours) {
                    m_overflowed = true;
                    return;
                }
                found = m_indexOf.emplace(key, std::uint8_t(m_colours.size())).first;
                m_colours.push_back({rgb[0], rgb[1], rgb[2]});
            }
            lastKey = key;
            lastIndex = found->second;
        }
        out[x] = lastIndex;
    }
}

int PaletteCollector::bitDepth() const
{
    // For example, 3 colours give 2 bits, 16 give 4, 17 give 8, and no colours give 1.
    for (const int bits : {1, 2, 4})
        if (m_colours.size() <= (std::size_t(1) << bits))
            return bits;
    return 8;
}

} // namespace kestrune::nconvert
