#pragma once

#include "rowsink.h"

#include <cstdint>
#include <vector>

namespace kestrune::nconvert {

// Turns rows in stored order into upright rows, as the TIFF Orientation tag (1 to 8) asks.
// Orientations 1 and 2 pass each row straight on; the others keep one 8-bit page until the last row.
class Orienter : public RowSink
{
public:
    Orienter(std::uint32_t storedWidth, std::uint32_t storedHeight, int components, int orientation, RowSink &sink);

    // Orientations 5 to 8 swap width and height (and the two densities).
    static bool transposes(int orientation) { return orientation >= 5 && orientation <= 8; }

    void putRow(const std::uint8_t *row) override;
    // Sends the upright rows held back; throws ConvertError unless every stored row has arrived.
    void finish();

private:
    std::uint32_t m_width;
    std::uint32_t m_height;
    int m_components;
    int m_orientation;
    RowSink &m_sink;
    std::uint32_t m_rowsReceived = 0;
    std::vector<std::uint8_t> m_row;
    std::vector<std::uint8_t> m_page;
};

} // namespace kestrune::nconvert
