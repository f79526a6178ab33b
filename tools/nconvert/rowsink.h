#pragma once

#include <cstdint>

namespace kestrune::nconvert {

// Receives decoded 8-bit rows (gray or RGB), one call per row, top row first.
class RowSink
{
public:
    virtual ~RowSink() = default;
    virtual void putRow(const std::uint8_t *row) = 0;
};

} // namespace kestrune::nconvert
