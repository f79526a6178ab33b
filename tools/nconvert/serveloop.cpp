#include "serveloop.h"

#include "converter.h"
#include "converterror.h"

#include <array>
#include <charconv>
#include <exception>
#include <new>
#include <optional>
#include <string>

namespace kestrune::nconvert {

namespace {

constexpr int kExitOutOfMemory = 3;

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
};

std::optional<Request> parse(const std::array<std::string, 6> &fields)
{
    const auto page = number<std::uint32_t>(fields[2]);
    const auto hintPage = number<std::uint32_t>(fields[3]);
    const auto hintOffset = number<std::uint64_t>(fields[4]);
    if (fields[0].empty() || fields[1].empty() || !page || *page == 0 || !hintPage || !hintOffset
        || (fields[5] != "jpeg" && fields[5] != "png")) {
        return std::nullopt;
    }
    Request request{fields[0], fields[1], {}};
    request.options.pageIndex = *page - 1;
    request.options.bilevel = fields[5] == "png" ? BilevelFormat::Png : BilevelFormat::Jpeg;
    if (*hintPage > 0 && *hintOffset > 0)
        request.options.hint = DirectoryHint{*hintPage - 1, *hintOffset};
    return request;
}

} // namespace

int serveRequests(std::istream &in, std::FILE *out)
{
    answer(out, "ready");
    std::array<std::string, 6> fields;
    for (;;) {
        for (std::string &field : fields) {
            if (!std::getline(in, field, '\0'))
                return 0;
        }
        const std::optional<Request> request = parse(fields);
        if (!request) {
            answer(out, "error the request is not understood");
            continue;
        }
        try {
            const ConvertedPage page = convertPage(request->input, request->outputStem, request->options);
            answer(out, std::string("ok ") + (page.png ? "png " : "jpg ") + std::to_string(page.directoryOffset));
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
