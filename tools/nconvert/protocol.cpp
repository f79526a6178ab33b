/*
 * Turns requests into the NUL-ended fields the converter reads and answers into the newline-ended
 * lines it writes, and parses both back. The word constants are shared by both directions, so a
 * word written by answerLine is one parseAnswer accepts. Parsing is strict: numbers must fill
 * their whole field and words must match exactly; parseAnswer turns anything else into a failure
 * that carries the whole line.
 */
#include "protocol.h"

#include <charconv>

namespace kestrune {

namespace {

constexpr std::string_view JpegWord = "jpeg";
constexpr std::string_view PngWord = "png";
// The answers' words.
constexpr std::string_view WarningWord = "warning";
constexpr std::string_view OkWord = "ok";
constexpr std::string_view ErrorWord = "error";
constexpr std::string_view JpgPictureWord = "jpg";
constexpr std::string_view PngPictureWord = "png";
constexpr std::string_view TextWord = "text";
constexpr std::string_view NoTextWord = "notext";
constexpr std::string_view LittleTextWord = "little";

template<typename Number>
std::optional<Number> number(std::string_view text)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars must consume the whole text, so "42" gives 42 while "", "4 2", "42x" or a value
    // too large for Number give none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Splits off the word before the first blank; the rest follows that blank.
std::string_view nextWord(std::string_view &rest)
{
    // The split is at a single blank: "ok png 8" gives "ok" and leaves "png 8"; with no blank the
    // whole text is the word and nothing is left; two blanks in a row give an empty word.
    const std::size_t blank = rest.find(' ');
    const std::string_view word = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return word;
}

// A reason must not end its line early.
std::string oneLine(std::string text)
{
    for (char &c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return text;
}

std::string withReason(std::string_view word, const std::string &reason)
{
    // One blank separates the word from its reason, and line breaks in the reason become blanks so
    // the answer stays one line.
    return std::string(word) + ' ' + oneLine(reason);
}

} // namespace

std::string_view bilevelFormatWord(BilevelFormat format)
{
    return format == BilevelFormat::Png ? PngWord : JpegWord;
}

std::optional<BilevelFormat> bilevelFormatOfWord(std::string_view word)
{
    if (word == JpegWord)
        return BilevelFormat::Jpeg;
    if (word == PngWord)
        return BilevelFormat::Png;
    return std::nullopt;
}

namespace protocol {

std::string requestBytes(const Request &request)
{
    // The order must match Request's members, because parseRequest reads each field by its index.
    const RequestFields fields{request.input,
                               request.outputStem,
                               std::to_string(request.page),
                               std::to_string(request.hintPage),
                               std::to_string(request.hintOffset),
                               std::string(bilevelFormatWord(request.bilevel)),
                               request.language};
    std::string bytes;
    // Every field ends with a NUL, the last and an empty language included, so a request is always
    // exactly RequestFieldCount NULs long.
    for (const std::string &field : fields) {
        bytes += field;
        bytes += '\0';
    }
    return bytes;
}

std::optional<Request> parseRequest(const RequestFields &fields)
{
    const auto page = number<std::uint32_t>(fields[2]);
    const auto hintPage = number<std::uint32_t>(fields[3]);
    const auto hintOffset = number<std::uint64_t>(fields[4]);
    const auto bilevel = bilevelFormatOfWord(fields[5]);
    // Page 0 is refused because pages are 1-based, but hintPage 0 passes as "no hint"; an empty
    // language is allowed and means no text.
    if (fields[0].empty() || fields[1].empty() || !page || *page == 0 || !hintPage || !hintOffset || !bilevel)
        return std::nullopt;
    return Request{fields[0], fields[1], *page, *hintPage, *hintOffset, *bilevel, fields[6]};
}

std::string answerLine(const Answer &answer)
{
    std::string line;
    switch (answer.kind) {
    case Answer::Kind::Ready:
        line = ReadyWord;
        break;
    case Answer::Kind::Warning:
        line = withReason(WarningWord, answer.reason);
        break;
    case Answer::Kind::Failed:
        line = withReason(ErrorWord, answer.reason);
        break;
    case Answer::Kind::Converted:
        // For example, a PNG at offset 8 with recognised but scant text gives "ok png 8 text
        // little".
        line = std::string(OkWord) + ' ' + std::string(answer.png ? PngPictureWord : JpgPictureWord) + ' '
            + std::to_string(answer.directoryOffset);
        // NotAsked adds nothing after the offset.
        if (answer.text == PageText::Recognised)
            line += ' ' + std::string(TextWord) + (answer.littleText ? ' ' + std::string(LittleTextWord) : std::string());
        else if (answer.text == PageText::NotRecognised)
            line += ' ' + withReason(NoTextWord, answer.reason);
        break;
    }
    return line + '\n';
}

Answer parseAnswer(std::string_view line)
{
    Answer answer;
    std::string_view rest = line;
    const std::string_view word = nextWord(rest);
    // "ready" counts only when nothing follows it.
    if (word == ReadyWord && rest.empty()) {
        answer.kind = Answer::Kind::Ready;
        return answer;
    }
    if (word == WarningWord || word == ErrorWord) {
        answer.kind = word == WarningWord ? Answer::Kind::Warning : Answer::Kind::Failed;
        // The reason is everything after the first blank, inner blanks included.
        answer.reason = rest;
        return answer;
    }
    if (word == OkWord) {
        const std::string_view picture = nextWord(rest);
        const auto offset = number<std::uint64_t>(nextWord(rest));
        const std::string_view text = nextWord(rest);
        // After "text" only "little" or nothing may follow; after "notext" the rest is the reason,
        // whatever it holds; the offset must be a number.
        const bool known = (picture == JpgPictureWord || picture == PngPictureWord) && offset
            && (text.empty() || (text == TextWord && (rest.empty() || rest == LittleTextWord)) || text == NoTextWord);
        if (known) {
            answer.kind = Answer::Kind::Converted;
            answer.png = picture == PngPictureWord;
            answer.directoryOffset = *offset;
            if (text == TextWord) {
                answer.text = PageText::Recognised;
                answer.littleText = rest == LittleTextWord;
            } else if (text == NoTextWord) {
                answer.text = PageText::NotRecognised;
                answer.reason = rest;
            }
            return answer;
        }
    }
    // Any other line, an "ok" line that fails those checks included, becomes a failure whose
    // reason is the whole line.
    answer.kind = Answer::Kind::Failed;
    answer.reason = line;
    return answer;
}

} // namespace protocol

} // namespace kestrune
