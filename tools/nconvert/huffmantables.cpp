#include "huffmantables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// libjpeg's builder of length-limited optimal tables (jchuff.c): exported by every release since
// 6 but declared only in its private headers.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL *htbl, long freq[]);

namespace kestrune::nconvert {

namespace {

// A page of fewer blocks than this (a 512 x 512 picture) is cheap to optimise for itself and says
// too little about its kind.
constexpr std::uint64_t kLearningBlocks = 4096;
// Pages of one kind differ in bytes per block by a few percent; a page this far from the page
// the tables came from has other statistics, and the tables are learnt again.
constexpr double kDriftFactor = 1.15;
// A code of length L stands for 2^(kCountBits - L) occurrences, about what libjpeg counted; a
// symbol the page never used counts 1, a quarter of the rarest one it did. The counts stay small
// enough that libjpeg's tree never grows past the 32 levels it can limit to 16.
constexpr int kCountBits = 18;

// The symbols a baseline coder may need for 8-bit samples: DC magnitude categories 0..11; AC
// end-of-block, sixteen zeros, and every run of 0..15 zeros before a magnitude of 1..10 bits.
bool isCodable(int symbol, bool ac)
{
    if (!ac)
        return symbol <= 11;
    const int size = symbol & 0x0f;
    return symbol == 0x00 || symbol == 0xf0 || (size >= 1 && size <= 10);
}

// libjpeg's optimised table for one page gives only the symbols that page used a code; rebuilt
// from the counts its code lengths stand for, with every codable symbol counted, it codes any
// page at nearly the same lengths.
HuffmanTable completed(j_compress_ptr info, const JHUFF_TBL &optimal, bool ac)
{
    long counts[257] = {};
    int next = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < optimal.bits[length]; ++i)
            counts[optimal.huffval[next++]] = 1L << std::max(0, kCountBits - length);
    }
    for (int symbol = 0; symbol < 256; ++symbol) {
        if (counts[symbol] == 0 && isCodable(symbol, ac))
            counts[symbol] = 1;
    }
    JHUFF_TBL built{};
    jpeg_gen_optimal_table(info, &built, counts);
    HuffmanTable table;
    std::memcpy(table.bits.data(), built.bits, sizeof built.bits);
    std::memcpy(table.values.data(), built.huffval, sizeof built.huffval);
    return table;
}

void put(j_compress_ptr info, JHUFF_TBL *&slot, const HuffmanTable &table)
{
    if (!slot)
        slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(info));
    std::memcpy(slot->bits, table.bits.data(), sizeof slot->bits);
    std::memcpy(slot->huffval, table.values.data(), sizeof slot->huffval);
    slot->sent_table = FALSE;
}

double bitsPerBlock(std::uint64_t blocks, std::uint64_t bytes)
{
    return 8.0 * double(bytes) / double(std::max<std::uint64_t>(blocks, 1));
}

bool reproducibleBytesAsked()
{
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    return epoch && *epoch;
}

} // namespace

const CodingTables *HuffmanTableStore::tablesFor(CodingKind kind, std::uint64_t blocks) const
{
    const std::optional<Learnt> &learnt = m_kinds[std::size_t(kind)];
    return m_sharesTables && learnt && !learnt->drifted && blocks >= kLearningBlocks ? &learnt->tables : nullptr;
}

void HuffmanTableStore::learn(CodingKind kind, j_compress_ptr info, std::uint64_t blocks, std::uint64_t bytes)
{
    if (!m_sharesTables || blocks < kLearningBlocks)
        return;
    Learnt learnt;
    learnt.tables.tableCount = info->num_components > 1 ? 2 : 1;
    for (int t = 0; t < learnt.tables.tableCount; ++t) {
        if (!info->dc_huff_tbl_ptrs[t] || !info->ac_huff_tbl_ptrs[t])
            return;
        learnt.tables.dc[t] = completed(info, *info->dc_huff_tbl_ptrs[t], false);
        learnt.tables.ac[t] = completed(info, *info->ac_huff_tbl_ptrs[t], true);
    }
    learnt.bitsPerBlock = bitsPerBlock(blocks, bytes);
    m_kinds[std::size_t(kind)] = learnt;
}

void HuffmanTableStore::observe(CodingKind kind, std::uint64_t blocks, std::uint64_t bytes)
{
    std::optional<Learnt> &learnt = m_kinds[std::size_t(kind)];
    if (!learnt || blocks < kLearningBlocks)
        return;
    const double ratio = bitsPerBlock(blocks, bytes) / learnt->bitsPerBlock;
    learnt->drifted = ratio > kDriftFactor || ratio < 1 / kDriftFactor;
}

HuffmanTableStore &HuffmanTableStore::forThisProcess()
{
    static HuffmanTableStore store(!reproducibleBytesAsked());
    return store;
}

void useTables(j_compress_ptr info, const CodingTables &tables)
{
    for (int t = 0; t < tables.tableCount; ++t) {
        put(info, info->dc_huff_tbl_ptrs[t], tables.dc[t]);
        put(info, info->ac_huff_tbl_ptrs[t], tables.ac[t]);
    }
}

} // namespace kestrune::nconvert
