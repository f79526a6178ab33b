#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace kestrune::nconvert {

// Pages whose coefficients share their statistics: Huffman tables made for one fit the others of
// its kind, and only those (a black-and-white page's tables code a grayscale page in more bytes
// than the standard tables do).
enum class CodingKind { ExpandedBilevel, Gray, Colour, Count };

// One Huffman table as a JPEG file carries it: how many codes of each length 1..16 (bits[0] is
// unused, as in libjpeg), and the symbols in the order of their codes.
struct HuffmanTable
{
    std::array<UINT8, 17> bits{};
    std::array<UINT8, 256> values{};
};

// The DC and AC tables of the luminance (0) and, for colour, the chrominance (1).
struct CodingTables
{
    int tableCount = 1;
    std::array<HuffmanTable, 2> dc;
    std::array<HuffmanTable, 2> ac;
};

// libjpeg's optimised tables for one page, reused for the pages of its kind after it: a page
// coded with them costs what a page with the standard tables costs (one pass, no coefficients
// held), in nearly the bytes of its own optimised tables. Each kind learns from a page coded with
// its own tables and makes every symbol a code, so any later page can be coded; when a page's
// bytes per block drift from those of the page the tables came from, the next page of its kind
// is optimised for itself and the tables are learnt again. One store serves one thread.
class HuffmanTableStore
{
public:
    // A store that does not share (`sharesTables` false) codes every page with tables of its own,
    // so a page's bytes depend on the page alone and not on which pages its converter met before.
    explicit HuffmanTableStore(bool sharesTables = true) : m_sharesTables(sharesTables) {}

    // The tables for a page of `kind` and `blocks` 8 x 8 blocks; none while the kind has not
    // been learnt, when its tables are to be learnt again, or for a small page: the page is then
    // coded with tables of its own.
    const CodingTables *tablesFor(CodingKind kind, std::uint64_t blocks) const;

    // Takes the tables libjpeg made for a page of `blocks` 8 x 8 blocks coded in `bytes`, after
    // jpeg_finish_compress and before it is destroyed. Pages too small to say much about their
    // kind teach nothing.
    void learn(CodingKind kind, j_compress_ptr info, std::uint64_t blocks, std::uint64_t bytes);

    // Tells the store how a page coded with its tables came out.
    void observe(CodingKind kind, std::uint64_t blocks, std::uint64_t bytes);

    // The store of this process: a converter lives for a run and codes its pages one at a time.
    // Which pages a converter meets depends on how many converters share a run's pages, so where
    // SOURCE_DATE_EPOCH asks for the same bytes on every run the store shares no tables.
    static HuffmanTableStore &forThisProcess();

private:
    struct Learnt
    {
        CodingTables tables;
        double bitsPerBlock = 0;
        bool drifted = false;
    };
    bool m_sharesTables = true;
    std::array<std::optional<Learnt>, std::size_t(CodingKind::Count)> m_kinds;
};

// Puts `tables` in place of the standard tables that jpeg_set_defaults gave `info`.
void useTables(j_compress_ptr info, const CodingTables &tables);

} // namespace kestrune::nconvert
