#pragma once

// The line protocol between the program and the converters it keeps for a run (`nconvert -serve`),
// shared by both sides so that neither can spell a word the other does not know.
//
// The converter says "ready" once. A request is RequestFieldCount fields, each ended by a NUL
// byte, in the order of Request's members. Each request gets one answer line on the converter's
// standard output, after any number of warning lines about the same page:
//   warning REASON                 something was ignored; the page still converts
//   ok jpg|png OFFSET              the picture was written; OFFSET is the page's directory
//   ok jpg|png OFFSET text         ... and its paragraphs, one a line, are in the output path + ".txt",
//                                  its words with their places in the output path + ".words"
//   ok jpg|png OFFSET text little  ... as above, but far less text was read than the page's ink promises
//   ok jpg|png OFFSET notext REASON  ... and its text could not be recognised
//   error REASON                   nothing was written
// A REASON is the rest of its line.
//
// The words file says where the page's words stand on its upright picture, in pixels from the
// picture's top left corner (right and bottom just outside a box), one item a line:
//   page WIDTH HEIGHT                                   the picture's size, first
//   line LEFT TOP RIGHT BOTTOM BASELINE_LEFT BASELINE_RIGHT HEIGHT
//                                  a line of text: its box, where its baseline crosses the box's
//                                  left and right edges, its height from descenders to ascenders
//   word LEFT TOP RIGHT BOTTOM TEXT  a word of the line above, in reading order (UTF-8, the rest
//                                  of its line)
// Lines come in reading order: block by block, paragraph by paragraph.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune {

// How a page of one bit per pixel, or of a palette, is stored: as an 8-bit JPEG like every other
// page, or losslessly as a 1-bit or palette PNG.
enum class BilevelFormat { Jpeg, Png };

// The word for a format on the protocol, in the settings store and on the command line.
std::string_view bilevelFormatWord(BilevelFormat format);
// The format a word names exactly; none for any other word.
std::optional<BilevelFormat> bilevelFormatOfWord(std::string_view word);

namespace protocol {

inline constexpr std::string_view ReadyWord = "ready";

// The words file: its name beside the picture's stem, and the words its lines begin with.
inline constexpr std::string_view WordLayoutSuffix = ".words";
inline constexpr std::string_view WordLayoutPageWord = "page";
inline constexpr std::string_view WordLayoutLineWord = "line";
inline constexpr std::string_view WordLayoutWordWord = "word";

// One page to convert. Paths are the file system's bytes.
struct Request
{
    std::string input;         // the TIFF file
    std::string outputStem;    // the picture's path without its extension
    std::uint32_t page = 0;    // 1-based
    std::uint32_t hintPage = 0; // a 1-based page whose directory offset is known; 0 for none
    std::uint64_t hintOffset = 0;
    BilevelFormat bilevel = BilevelFormat::Jpeg;
    std::string language; // Tesseract's "eng", "deu+eng"; empty: no text
};

inline constexpr std::size_t RequestFieldCount = 7;
using RequestFields = std::array<std::string, RequestFieldCount>;

// The request as the converter reads it, every field ended by its NUL.
std::string requestBytes(const Request &request);
// The request the fields state; none when a field is missing, not a number or not a known word.
std::optional<Request> parseRequest(const RequestFields &fields);

// What the text of a converted page came to.
enum class PageText { NotAsked, Recognised, NotRecognised };

// One line of the converter's.
struct Answer
{
    enum class Kind { Ready, Warning, Converted, Failed };
    Kind kind = Kind::Failed;
    bool png = false;
    std::uint64_t directoryOffset = 0;
    PageText text = PageText::NotAsked;
    bool littleText = false; // with Recognised: most of the page's text could not be read
    // Why the page failed, its text was not recognised, or what a warning is about.
    std::string reason;
};

// The line for an answer, ended by its newline; line breaks in a reason become blanks.
std::string answerLine(const Answer &answer);
// The answer a line (without its newline) states; a line that is none of the protocol's answers
// is a failure with the line as its reason.
Answer parseAnswer(std::string_view line);

} // namespace protocol

} // namespace kestrune
