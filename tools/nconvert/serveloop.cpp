#include "serveloop.h"

#include "converter.h"
#include "converterror.h"
#include "outputfile.h"

#include <array>
#include <chrono>
#include <memory>
#include <charconv>
#include <exception>
#include <new>
#include <optional>
#include <string>

namespace kestrune::nconvert {

namespace {

constexpr int kExitOutOfMemory = 3;
// How long a page may take, its picture and its text together: well inside the time its owner
// gives it, so a page whose text takes too long is answered, and keeps its picture.
constexpr std::chrono::milliseconds kPageTimeLimit{90000};

template<typename Number>
std::optional<Number> number(const std::string &text)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The answer is one line, whatever the reason says.
void answer(std::FILE *out, std::string line)
{
    for (char &c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}

struct Request
{
    std::string input;
    std::string outputStem;
    ConvertOptions options;
    std::string language; // empty: no text recognition
};

std::optional<Request> parse(const std::array<std::string, 7> &fields)
{
    const auto page = number<std::uint32_t>(fields[2]);
    const auto hintPage = number<std::uint32_t>(fields[3]);
    const auto hintOffset = number<std::uint64_t>(fields[4]);
    if (fields[0].empty() || fields[1].empty() || !page || *page == 0 || !hintPage || !hintOffset
        || (fields[5] != "jpeg" && fields[5] != "png")) {
        return std::nullopt;
    }
    Request request{fields[0], fields[1], {}, fields[6]};
    request.options.pageIndex = *page - 1;
    request.options.bilevel = fields[5] == "png" ? BilevelFormat::Png : BilevelFormat::Jpeg;
    if (*hintPage > 0 && *hintOffset > 0)
        request.options.hint = DirectoryHint{*hintPage - 1, *hintOffset};
    return request;
}

void writeText(const std::filesystem::path &path, const std::vector<std::string> &paragraphs)
{
    OutputFile file(path);
    for (const std::string &paragraph : paragraphs) {
        if (std::fputs(paragraph.c_str(), file.stream()) < 0 || std::fputc('\n', file.stream()) == EOF)
            throw ConvertError("cannot write the recognised text");
    }
    file.commit();
}

} // namespace

int serveRequests(std::istream &in, std::FILE *out, const PageTextReaders &textReaders)
{
    answer(out, "ready");
    std::array<std::string, 7> fields;
    std::unique_ptr<PageTextReader> recogniser;
    for (;;) {
        for (std::string &field : fields) {
            if (!std::getline(in, field, '\0'))
                return 0;
        }
        const auto started = std::chrono::steady_clock::now();
        const std::optional<Request> request = parse(fields);
        if (!request) {
            answer(out, "error the request is not understood");
            continue;
        }
        try {
            const ConvertedPage page = convertPage(request->input, request->outputStem, request->options);
            const std::string converted = std::string("ok ") + (page.png ? "png " : "jpg ") + std::to_string(page.directoryOffset);
            if (request->language.empty()) {
                answer(out, converted);
                continue;
            }
            // The picture is written: whatever happens to its text, the page keeps it.
            try {
                if (!textReaders)
                    throw ConvertError("this converter does not recognise text");
                if (!recogniser || recogniser->language() != request->language)
                    recogniser = textReaders(request->language);
                const DirectoryHint here{request->options.pageIndex, page.directoryOffset};
                const auto timeLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
                    kPageTimeLimit - (std::chrono::steady_clock::now() - started));
                writeText(std::filesystem::path(request->outputStem) += ".txt",
                          recogniser->recognise(request->input, request->options.pageIndex, here, timeLeft));
                answer(out, converted + " text");
            } catch (const std::bad_alloc &) {
                answer(out, converted + " notext there was not enough memory to recognise its text");
                return kExitOutOfMemory;
            } catch (const std::exception &e) {
                answer(out, converted + " notext " + e.what());
            }
        } catch (const ConvertError &e) {
            answer(out, "error " + request->input + ": " + e.what());
        } catch (const std::bad_alloc &) {
            answer(out, "error " + request->input + ": not enough memory");
            return kExitOutOfMemory;
        } catch (const std::exception &e) {
            answer(out, "error " + request->input + ": " + e.what());
        }
    }
}

} // namespace kestrune::nconvert
