#pragma once

#include "memorybudget.h"
#include "protocol.h"
#include "tiffpage.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace kestrune::nconvert {

class HuffmanTableStore;

using kestrune::BilevelFormat;

struct ConvertOptions
{
    BilevelFormat bilevel = BilevelFormat::Jpeg;
    // The 0-based index of the page to convert.
    std::uint32_t pageIndex = 0;
    // Pages that need more memory than this to convert are refused.
    std::uint64_t maxPageBytes = kMaxPageBytes;
    // Told what was ignored while the page still converts; without it, one
    // "nconvert: warning: FILE: ..." line on stderr each.
    std::function<void(const std::string &)> warn;
    // A directory already found in this file, on the way to pageIndex.
    DirectoryHint hint;
    // Huffman tables learnt from earlier pages and reused; null for the store of this process.
    HuffmanTableStore *huffmanTables = nullptr;
};

struct ConvertedPage
{
    std::filesystem::path output;
    bool png = false;
    // Where the page's directory lies: a hint for reading a later page of the same file.
    std::uint64_t directoryOffset = 0;
};

// Converts one page of the TIFF file `input` into the picture outputStem + ".png" for a one-bit
// page, or a palette page of few colours (or whose PNG is about as small as its JPEG), when the
// options ask for PNG, else outputStem + ".jpg". Throws ConvertError (or
// std::bad_alloc) and then leaves no file behind.
ConvertedPage convertPage(const std::filesystem::path &input, const std::filesystem::path &outputStem,
                          const ConvertOptions &options);

// The same, beside the input: named after it with its last extension replaced. Returns the path written.
std::filesystem::path convertPage(const std::filesystem::path &input, const ConvertOptions &options = {});

} // namespace kestrune::nconvert
