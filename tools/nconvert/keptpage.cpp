#include "keptpage.h"

#include <new>

#include <sys/mman.h>

namespace kestrune::nconvert {

namespace {

// Huge pages come only at addresses aligned to their size.
constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;

} // namespace

KeptPage::~KeptPage()
{
    release();
}

void KeptPage::allocate(std::size_t bytes)
{
    release();
    const std::size_t size = bytes + kHugePageBytes;
    void *mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    m_mapping = mapping;
    m_mappingSize = size;
    const auto address = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = (address + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    m_bytes = reinterpret_cast<std::uint8_t *>(aligned);
    // Only advice: without huge pages the page is kept all the same, a little slower to turn.
    ::madvise(m_bytes, bytes, MADV_HUGEPAGE);
}

void KeptPage::release()
{
    if (m_mapping)
        ::munmap(m_mapping, m_mappingSize);
    m_mapping = nullptr;
    m_mappingSize = 0;
    m_bytes = nullptr;
}

} // namespace kestrune::nconvert
