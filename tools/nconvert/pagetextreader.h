#pragma once

#include "tiffpage.h"
#include "wordlayout.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrune::nconvert {

// What a page's text came to: its paragraphs, and where its words stand on its picture, both from
// one recognition.
struct RecognisedText
{
    std::vector<std::string> paragraphs; // one a line; none when the page holds no text
    PageWordLayout words;
    // Far less text was read than the page's ink promises: most of it could not be read.
    bool littleText = false;
};

// Reads the text of a page, for requests that ask for it. Only the recognising converter has
// one, so the converter that makes pictures alone never loads the recognition libraries.
class PageTextReader
{
public:
    virtual ~PageTextReader() = default;

    virtual const std::string &language() const = 0;
    // The text of the page with the 0-based index pageIndex (hint as for TiffPage): its paragraphs,
    // one a line, none when the page holds no text, and its words' places. Gives up after
    // timeLeft. Throws ConvertError or std::bad_alloc.
    virtual RecognisedText recognise(const std::filesystem::path &input, std::uint32_t pageIndex,
                                               DirectoryHint hint, std::chrono::milliseconds timeLeft) = 0;
};

// Makes the reader for a language; empty where this converter reads no text.
using PageTextReaders = std::function<std::unique_ptr<PageTextReader>(const std::string &language)>;

} // namespace kestrune::nconvert
