#pragma once

#include <cstdint>

namespace kestrune::nconvert {

// The most memory one page may take to convert: every buffer the page needs, counted together.
inline constexpr std::uint64_t kMaxPageBytes = std::uint64_t(1) << 30;

// Adds up the buffers a page needs before any of them is allocated, so that a header claiming a
// huge tile, strip or page is refused at once instead of after gigabytes have been set aside.
class MemoryBudget
{
public:
    explicit MemoryBudget(std::uint64_t limit = kMaxPageBytes)
        : m_limit(limit)
    {
    }

    // Counts `count` buffers of `bytes` each; throws ConvertError when the total goes over the limit.
    void reserve(std::uint64_t bytes, std::uint64_t count = 1);

    std::uint64_t reserved() const { return m_reserved; }

private:
    std::uint64_t m_limit;
    std::uint64_t m_reserved = 0;
};

} // namespace kestrune::nconvert
