#include "converter.h"

#include "converterror.h"
#include "huffmantables.h"
#include "jpegpassthrough.h"
#include "jpegwriter.h"
#include "memorybudget.h"
#include "orienter.h"
#include "outputfile.h"
#include "pngwriter.h"
#include "tiffpage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune::nconvert {

namespace {

std::uint32_t pngDensityValue(double value)
{
    return static_cast<std::uint32_t>(std::clamp<long long>(std::llround(value), 1, 2147483647));
}

// Decodes the page through the orienter into `writer`; every buffer on the way, the writer's
// `writerBytes` among them, is counted in one budget before the page's rows are read.
template<typename Writer>
void writePage(TiffPage &page, int components, std::uint64_t maxPageBytes, Writer &writer, std::uint64_t writerBytes = 0)
{
    const PageLayout &layout = page.layout();
    MemoryBudget budget(maxPageBytes);
    budget.reserve(writerBytes);
    const StoredShape stored{layout.width, layout.height, components, page.isBilevel()};
    Orienter orienter(stored, page.orientation(), budget, writer);
    page.readRows(budget, orienter);
    orienter.finish();
    writer.finish();
}

CodingKind codingKind(TiffPage &page, int components)
{
    if (page.isBilevel())
        return CodingKind::ExpandedBilevel;
    return components == 1 ? CodingKind::Gray : CodingKind::Colour;
}

void writeJpeg(TiffPage &page, const fs::path &output, std::uint64_t maxPageBytes, HuffmanTableStore &tables)
{
    // Data already coded as JPEG is kept as it is, where it can be: decoding and coding it again
    // would lose detail and add bytes.
    if (!page.convertsColours() && writeKeptJpeg(page.tiff(), page.orientation(), page.density(), output, maxPageBytes))
        return;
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

    // Huffman tables made for the picture save bytes without changing a pixel (most on near-blank
    // pages), but cost a second pass and hold the whole picture's coefficients. Tables made for
    // an earlier page of the kind save nearly as much in one pass. Without them, pages too large
    // for a quarter of the memory limit keep the standard tables, so no page is refused for it.
    const CodingKind kind = codingKind(page, shape.components);
    shape.tables = tables.tablesFor(kind, shape.blocks());
    shape.optimiseCoding = !shape.tables && shape.coefficientBytes() <= maxPageBytes / 4;

    OutputFile file(output);
    JpegWriter jpeg(file.stream(), shape);
    writePage(page, shape.components, maxPageBytes, jpeg, shape.optimiseCoding ? shape.coefficientBytes() : 0);
    jpeg.teach(tables, kind);
    file.commit();
}

void writePng(TiffPage &page, const fs::path &output, std::uint64_t maxPageBytes)
{
    const PageLayout &layout = page.layout();
    const Resolution &resolution = page.resolution();
    const bool swap = Orienter::transposes(page.orientation());

    PngShape shape;
    shape.width = swap ? layout.height : layout.width;
    shape.height = swap ? layout.width : layout.height;
    shape.hasDensity = resolution.present;
    shape.densityPerMetre = resolution.perMetre;
    shape.densityX = pngDensityValue(swap ? resolution.y : resolution.x);
    shape.densityY = pngDensityValue(swap ? resolution.x : resolution.y);

    OutputFile file(output);
    PngWriter png(file.stream(), shape);
    writePage(page, 1, maxPageBytes, png);
    file.commit();
}

} // namespace

ConvertedPage convertPage(const fs::path &input, const fs::path &outputStem, const ConvertOptions &options)
{
    std::error_code error;
    if (!fs::is_regular_file(input, error))
        throw ConvertError("not an existing file");
    TiffPage page(input.string().c_str(), options.pageIndex, options.hint);
    for (const std::string &warning : page.warnings()) {
        if (options.warn)
            options.warn(warning);
        else
            std::fprintf(stderr, "nconvert: warning: %s: %s\n", input.string().c_str(), warning.c_str());
    }
    ConvertedPage converted;
    converted.png = options.bilevel == BilevelFormat::Png && page.readBlackWhitePaletteAsGray();
    converted.output = outputStem;
    converted.output += converted.png ? ".png" : ".jpg";
    converted.directoryOffset = page.directoryOffset();
    // A TIFF named *.jpg would otherwise be replaced by its own conversion.
    if (fs::equivalent(input, converted.output, error))
        throw ConvertError("the output would replace the input file");
    if (converted.png)
        writePng(page, converted.output, options.maxPageBytes);
    else
        writeJpeg(page, converted.output, options.maxPageBytes,
                  options.huffmanTables ? *options.huffmanTables : HuffmanTableStore::forThisProcess());
    return converted;
}

fs::path convertPage(const fs::path &input, const ConvertOptions &options)
{
    return convertPage(input, fs::path(input).replace_extension(), options).output;
}

} // namespace kestrune::nconvert
