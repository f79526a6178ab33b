// nconvert: converts the first page of a TIFF file into a JPEG beside it.
//   nconvert -out jpeg FILE                writes FILE with its last extension replaced by ".jpg"
//   nconvert -out jpeg -bilevel png FILE   the same, except that a page of one bit per pixel is
//                                          written losslessly as a 1-bit PNG, FILE with ".png"
// Exits 0 on success; otherwise prints one "nconvert: error: ..." line and leaves no output file.

#include "converter.h"
#include "converterror.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

using namespace kestrune::nconvert;

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int report(const std::string &message, int exitCode)
{
    std::fprintf(stderr, "nconvert: error: %s\n", message.c_str());
    return exitCode;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool plain = argc == 4;
    const bool withBilevel = argc == 6 && std::string_view(argv[3]) == "-bilevel"
                          && (std::string_view(argv[4]) == "png" || std::string_view(argv[4]) == "jpeg");
    if ((!plain && !withBilevel) || std::string_view(argv[1]) != "-out" || std::string_view(argv[2]) != "jpeg"
        || *argv[argc - 1] == '\0') {
        return report("usage: nconvert -out jpeg [-bilevel png|jpeg] FILE", kExitUsage);
    }
    ConvertOptions options;
    if (withBilevel && std::string_view(argv[4]) == "png")
        options.bilevel = BilevelFormat::Png;
    const std::string name = argv[argc - 1];
    try {
        convertFirstPage(name, options);
        return 0;
    } catch (const ConvertError &e) {
        return report(name + ": " + e.what(), kExitFailed);
    } catch (const std::bad_alloc &) {
        return report(name + ": not enough memory", kExitFailed);
    } catch (const std::exception &e) {
        return report(name + ": " + e.what(), kExitFailed);
    }
}
