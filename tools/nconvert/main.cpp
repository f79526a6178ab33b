// nconvert: converts one page of a TIFF file into a JPEG beside it.
//   nconvert [-page N] -out jpeg FILE    writes FILE with its last extension replaced by ".jpg";
//                                        page N (1-based), the first page when not given
// Exits 0 on success; otherwise prints one "nconvert: error: ..." line and leaves no output file.

#include "converterror.h"
#include "jpegwriter.h"
#include "orienter.h"
#include "outputfile.h"
#include "tiffpage.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;
using namespace kestrune::nconvert;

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

void convertPage(const fs::path &input, std::uint32_t pageIndex, const fs::path &output)
{
    TiffPage page(input.string().c_str(), pageIndex);
    const PageLayout &layout = page.layout();
    const Density density = page.density();
    const bool swap = Orienter::transposes(page.orientation());

    JpegShape shape;
    shape.width = swap ? layout.height : layout.width;
    shape.height = swap ? layout.width : layout.height;
    shape.components = layout.outputComponents();
    shape.densityUnit = density.unit;
    shape.densityX = swap ? density.y : density.x;
    shape.densityY = swap ? density.x : density.y;
    if (shape.width > JPEG_MAX_DIMENSION || shape.height > JPEG_MAX_DIMENSION) {
        throw ConvertError("the image is " + std::to_string(shape.width) + " x " + std::to_string(shape.height)
                           + " pixels, larger than a JPEG file can hold");
    }

    OutputFile file(output);
    JpegWriter jpeg(file.stream(), shape);
    Orienter orienter(layout.width, layout.height, shape.components, page.orientation(), jpeg);
    page.readRows(orienter);
    orienter.finish();
    jpeg.finish();
    file.commit();
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string usage = "usage: nconvert [-page N] -out jpeg FILE";
    // Options come in pairs before "-out jpeg FILE", in any order.
    int next = 1;
    std::uint32_t page = 1;
    while (argc - next > 3 && std::string_view(argv[next]) != "-out") {
        const std::string_view option(argv[next]);
        if (option == "-page") {
            const std::optional<std::uint32_t> number = pageNumber(argv[next + 1]);
            if (!number)
                return report(usage, kExitUsage);
            page = *number;
        } else {
            return report(usage, kExitUsage);
        }
        next += 2;
    }
    if (argc != next + 3 || std::string_view(argv[next]) != "-out" || std::string_view(argv[next + 1]) != "jpeg"
        || *argv[next + 2] == '\0') {
        return report(usage, kExitUsage);
    }
    const fs::path input(argv[next + 2]);
    const fs::path output = fs::path(input).replace_extension(".jpg");
    const std::string name = input.string();
    try {
        std::error_code error;
        if (!fs::is_regular_file(input, error))
            return report(name + ": not an existing file", kExitFailed);
        // A TIFF named *.jpg would otherwise be replaced by its own conversion.
        if (fs::equivalent(input, output, error))
            return report(name + ": the output would replace the input file", kExitFailed);
        convertPage(input, page - 1, output);
        return 0;
    } catch (const ConvertError &e) {
        return report(name + ": " + e.what(), kExitFailed);
    } catch (const std::bad_alloc &) {
        return report(name + ": not enough memory", kExitFailed);
    } catch (const std::exception &e) {
        return report(name + ": " + e.what(), kExitFailed);
    }
}
