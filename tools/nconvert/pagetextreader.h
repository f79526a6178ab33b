#pragma once

#include "tiffpage.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrune::nconvert {

// Reads the text of a page, for requests that ask for it. Only the recognising converter has
// one, so the converter that makes pictures alone never loads the recognition libraries.
class PageTextReader
{
public:
    virtual ~PageTextReader() = default;

    virtual const std::string &language() const = 0;
    // The paragraphs of the page with the 0-based index pageIndex (hint as for TiffPage), one a
    // line; none when the page holds no text. Gives up after timeLeft. Throws ConvertError or
    // std::bad_alloc.
    virtual std::vector<std::string> recognise(const std::filesystem::path &input, std::uint32_t pageIndex,
                                               DirectoryHint hint, std::chrono::milliseconds timeLeft) = 0;
};

// Makes the reader for a language; empty where this converter reads no text.
using PageTextReaders = std::function<std::unique_ptr<PageTextReader>(const std::string &language)>;

} // namespace kestrune::nconvert
