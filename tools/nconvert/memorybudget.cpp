/*
 * Adds each buffer request to a running total and refuses, with a ConvertError, any request that
 * would take the page over its memory limit.
 */
#include "memorybudget.h"

#include "converterror.h"

#include <string>

namespace kestrune::nconvert {

namespace {

std::string mebibytes(std::uint64_t bytes)
{
    // Rounds up to whole MiB: 1 byte gives "1 MiB", and 2^20 + 1 bytes gives "2 MiB".
    return std::to_string((bytes + (std::uint64_t(1) << 20) - 1) >> 20) + " MiB";
}

} // namespace

void MemoryBudget::reserve(std::uint64_t bytes, std::uint64_t count)
{
    // Header values reach 2^64 when multiplied out; the check must not wrap around.
    const std::uint64_t room = m_limit - m_reserved;
    // Comparing against room / count avoids multiplying bytes * count, which could wrap.
    if (count != 0 && bytes > room / count) {
        const bool overflows = bytes > (UINT64_MAX - m_reserved) / count;
        const std::uint64_t needed = overflows ? UINT64_MAX : m_reserved + bytes * count;
        throw ConvertError("the page needs " + (overflows ? std::string("more than 16 EiB") : mebibytes(needed))
                           + " of memory to convert, more than the limit of " + mebibytes(m_limit));
    }
    m_reserved += bytes * count;
}

} // namespace kestrune::nconvert
