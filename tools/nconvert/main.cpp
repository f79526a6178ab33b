// nconvert: converts one page of a TIFF file into a picture beside it.
//   nconvert [-page N] [-bilevel png|jpeg] -out jpeg FILE
//     writes page N (1-based; the first page when not given) as FILE with its last extension
//     replaced by ".jpg"; with "-bilevel png" a page of one bit per pixel is written losslessly as
//     a 1-bit PNG, FILE with ".png", and so is a palette page as a palette PNG when it has at most
//     16 colours or its PNG is not much larger than its JPEG. The options may also stand between "-out jpeg" and FILE.
// Exits 0 on success; otherwise prints one "nconvert: error: ..." line and leaves no output file.
//   nconvert -serve
//     converts page after page as requested on standard input (see serveloop.h).

#include "converter.h"
#include "converterror.h"
#include "protocol.h"
#include "serveloop.h"
#ifdef KESTRUNE_RECOGNISES_TEXT
#include "recogniser.h"
#endif

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>

using namespace kestrune::nconvert;
using kestrune::bilevelFormatOfWord;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int report(const std::string &message, int exitCode)
{
    std::fprintf(stderr, "nconvert: error: %s\n", message.c_str());
    return exitCode;
}

// The 1-based page number of "-page N": digits only, from 1 up to the largest TIFF page index.
std::optional<std::uint32_t> pageNumber(std::string_view text)
{
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number == 0)
        return std::nullopt;
    return number;
}

// Reads the option pairs before FILE, each at most once; false on anything else.
bool parseOptions(int argc, char *argv[], ConvertOptions &options)
{
    bool out = false;
    bool page = false;
    bool bilevel = false;
    // argv[argc - 1] is FILE; the pairs stand before it (main has checked their count is even).
    for (int i = 1; i < argc - 1; i += 2) {
        const std::string_view option(argv[i]);
        const std::string_view value(argv[i + 1]);
        if (option == "-out" && !out && value == "jpeg") {
            out = true;
        } else if (option == "-page" && !page) {
            const std::optional<std::uint32_t> number = pageNumber(value);
            if (!number)
                return false;
            options.pageIndex = *number - 1;
            page = true;
        } else if (option == "-bilevel" && !bilevel && bilevelFormatOfWord(value)) {
            options.bilevel = *bilevelFormatOfWord(value);
            bilevel = true;
        } else {
            return false;
        }
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::string_view(argv[1]) == "-serve") {
        std::ios::sync_with_stdio(false);
#ifdef KESTRUNE_RECOGNISES_TEXT
        const PageTextReaders textReaders = [](const std::string &language) {
            return std::make_unique<Recogniser>(language);
        };
#else
        const PageTextReaders textReaders;
#endif
        return serveRequests(std::cin, stdout, textReaders);
    }
    ConvertOptions options;
    if (argc < 4 || argc % 2 != 0 || *argv[argc - 1] == '\0' || !parseOptions(argc, argv, options))
        return report("usage: nconvert [-page N] [-bilevel png|jpeg] -out jpeg FILE | nconvert -serve", kExitUsage);
    const std::string name = argv[argc - 1];
    try {
        convertPage(name, options);
        return 0;
    } catch (const ConvertError &e) {
        return report(name + ": " + e.what(), kExitFailed);
    } catch (const std::bad_alloc &) {
        return report(name + ": not enough memory", kExitFailed);
    } catch (const std::exception &e) {
        return report(name + ": " + e.what(), kExitFailed);
    }
}
