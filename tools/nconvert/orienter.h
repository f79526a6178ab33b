#pragma once

#include "keptpage.h"
#include "rowsink.h"

#include <cstdint>
#include <vector>

namespace kestrune::nconvert {

class MemoryBudget;

// The stored page as the orienter receives it.
struct StoredShape
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 1;
    // Rows hold only 0 and 255 (one 8-bit gray component): kept at one bit per pixel.
    bool bilevel = false;
};

// Turns rows in stored order into upright rows, as the TIFF Orientation tag (1 to 8) asks.
// Orientations 1 and 2 pass each row straight on; the others keep the page until the last row.
class Orienter : public RowSink
{
public:
    // Counts the memory the orientation needs in `budget`; allocates it when the first row arrives.
    Orienter(const StoredShape &shape, int orientation, MemoryBudget &budget, RowSink &sink);

    // Orientations 5 to 8 swap width and height (and the two densities).
    static bool transposes(int orientation) { return orientation >= 5 && orientation <= 8; }

    void putRow(const std::uint8_t *row) override;
    // Sends the upright rows held back; throws ConvertError unless every stored row has arrived.
    void finish();

private:
    void mirror(const std::uint8_t *row, std::vector<std::uint8_t> &into) const;
    void keepRow(const std::uint8_t *row);
    void sendFlipped();
    void sendTransposedBytes();
    void sendTransposedBilevel();

    StoredShape m_shape;
    int m_orientation;
    RowSink &m_sink;
    std::size_t m_keptRowBytes;
    bool m_mirrorKept;
    std::uint32_t m_rowsReceived = 0;
    std::vector<std::uint8_t> m_row;
    std::vector<std::uint8_t> m_scratch;
    KeptPage m_page;
};

} // namespace kestrune::nconvert
