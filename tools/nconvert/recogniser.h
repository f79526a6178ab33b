#pragma once

#include "pagetextreader.h"
#include "tiffpage.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tesseract {
class TessBaseAPI;
}

namespace kestrune::nconvert {

// Recognises the text of pages with Tesseract, one page at a time on the calling thread. The
// language data is loaded once, on the first page, and kept for the pages after it.
class Recogniser : public PageTextReader
{
public:
    // language: Tesseract's language string ("eng", "deu+eng").
    explicit Recogniser(std::string language);
    ~Recogniser() override;
    Recogniser(const Recogniser &) = delete;
    Recogniser &operator=(const Recogniser &) = delete;

    const std::string &language() const override { return m_language; }

    // The text of the page with the 0-based index pageIndex (hint as for TiffPage), read from its
    // own pixels upright, with square pixels of at least 150 dpi: its paragraphs, each one line of
    // text, none when the page holds no text, and its words' places on the upright picture.
    // Recognition still running after timeLeft is given up. Throws ConvertError or std::bad_alloc.
    RecognisedText recognise(const std::filesystem::path &input, std::uint32_t pageIndex,
                                       DirectoryHint hint, std::chrono::milliseconds timeLeft) override;

private:
    std::string m_language;
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};

} // namespace kestrune::nconvert
