#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrune::nconvert {

// The page an orientation holds until its last row, as one block of memory asked for in huge pages
// where the system gives them: turning a page reads down its columns, one row after another, and
// with 4 KiB pages nearly every such read would miss the processor's address cache.
class KeptPage
{
public:
    KeptPage() = default;
    ~KeptPage();
    KeptPage(const KeptPage &) = delete;
    KeptPage &operator=(const KeptPage &) = delete;

    // Zeroed bytes; throws std::bad_alloc when the memory cannot be had.
    void allocate(std::size_t bytes);
    void release();
    bool empty() const { return m_bytes == nullptr; }
    std::uint8_t &operator[](std::size_t index) { return m_bytes[index]; }

private:
    void *m_mapping = nullptr;
    std::size_t m_mappingSize = 0;
    std::uint8_t *m_bytes = nullptr;
};

} // namespace kestrune::nconvert
