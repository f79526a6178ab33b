// nconvert: converts the first page of a TIFF file into a JPEG beside it.
//   nconvert -out jpeg FILE    writes FILE with its last extension replaced by ".jpg"
// Exits 0 on success; otherwise prints one "nconvert: error: ..." line and leaves no output file.

#include "converterror.h"
#include "jpegwriter.h"
#include "orienter.h"
#include "outputfile.h"
#include "tiffpage.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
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

void convertFirstPage(const fs::path &input, const fs::path &output)
{
    TiffPage page(input.string().c_str());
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
    if (argc != 4 || std::string_view(argv[1]) != "-out" || std::string_view(argv[2]) != "jpeg"
        || *argv[3] == '\0') {
        return report("usage: nconvert -out jpeg FILE", kExitUsage);
    }
    const fs::path input(argv[3]);
    const fs::path output = fs::path(input).replace_extension(".jpg");
    const std::string name = input.string();
    try {
        std::error_code error;
        if (!fs::is_regular_file(input, error))
            return report(name + ": not an existing file", kExitFailed);
        // A TIFF named *.jpg would otherwise be replaced by its own conversion.
        if (fs::equivalent(input, output, error))
            return report(name + ": the output would replace the input file", kExitFailed);
        convertFirstPage(input, output);
        return 0;
    } catch (const ConvertError &e) {
        return report(name + ": " + e.what(), kExitFailed);
    } catch (const std::bad_alloc &) {
        return report(name + ": not enough memory", kExitFailed);
    } catch (const std::exception &e) {
        return report(name + ": " + e.what(), kExitFailed);
    }
}
