#include "converter.h"

#include "converterror.h"
#include "huffmantables.h"
#include "jpegpassthrough.h"
#include "jpegwriter.h"
#include "memorybudget.h"
#include "orienter.h"
#include "outputfile.h"
#include "palettepage.h"
#include "pngwriter.h"
#include "tiffpage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune::nconvert {

namespace {

// Palettes of this many colours or fewer are always kept exactly: drawings, charts and dithered
// pages, whose hard edges and dots JPEG smears at any size.
constexpr std::size_t kAlwaysLosslessColours = 16;
// A palette PNG up to this much larger than the page's JPEG is still worth its exact colours.
constexpr double kLosslessSizeAllowance = 1.25;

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

PngShape pngShape(TiffPage &page)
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
    return shape;
}

void writePng(TiffPage &page, const fs::path &output, std::uint64_t maxPageBytes)
{
    OutputFile file(output);
    PngWriter png(file.stream(), pngShape(page));
    writePage(page, 1, maxPageBytes, png);
    file.commit();
}

// A page of at most 256 stored colours: drawn from a palette of 8 bits or fewer.
bool fewColours(const TiffPage &page)
{
    return page.layout().model == ColourModel::Palette && page.layout().bitsPerSample <= 8;
}

// Writes a palette page as a palette PNG of the colours it shows; returns how many, or 0 with
// nothing written when it shows more than the PNG can index.
std::size_t writePalettePng(TiffPage &page, const fs::path &output, std::uint64_t maxPageBytes)
{
    PngShape shape = pngShape(page);
    PaletteCollector collector(shape.width, shape.height, 256);
    writePage(page, 3, maxPageBytes, collector, std::uint64_t(shape.width) * shape.height);
    if (collector.overflowed())
        return 0;
    shape.palette = collector.colours();
    shape.bitDepth = collector.bitDepth();
    OutputFile file(output);
    PngWriter png(file.stream(), shape);
    for (std::uint32_t y = 0; y < shape.height; ++y)
        png.putRow(collector.row(y));
    png.finish();
    file.commit();
    return shape.palette.size();
}

// A palette page as a palette PNG when it has few colours, or when its PNG is not much larger than
// its JPEG; otherwise as the JPEG. Returns whether the PNG was kept.
bool writePalettePage(TiffPage &page, const fs::path &input, const fs::path &outputStem, const ConvertOptions &options)
{
    fs::path png = outputStem;
    png += ".png";
    fs::path jpeg = outputStem;
    jpeg += ".jpg";
    HuffmanTableStore &tables = options.huffmanTables ? *options.huffmanTables : HuffmanTableStore::forThisProcess();
    const std::size_t colours = writePalettePng(page, png, options.maxPageBytes);
    if (colours > 0 && colours <= kAlwaysLosslessColours)
        return true;
    // The page's rows were read once: a fresh reading of the same directory makes the JPEG.
    TiffPage again(input.string().c_str(), options.pageIndex, DirectoryHint{options.pageIndex, page.directoryOffset()});
    writeJpeg(again, jpeg, options.maxPageBytes, tables);
    if (colours == 0)
        return false;
    std::error_code error;
    const auto pngBytes = fs::file_size(png, error);
    const auto jpegBytes = fs::file_size(jpeg, error);
    const bool keepPng = !error && double(pngBytes) <= kLosslessSizeAllowance * double(jpegBytes);
    fs::remove(keepPng ? jpeg : png, error);
    return keepPng;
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
    const bool lossless = options.bilevel == BilevelFormat::Png;
    converted.png = lossless && page.readBlackWhitePaletteAsGray();
    converted.directoryOffset = page.directoryOffset();
    // A TIFF named *.jpg would otherwise be replaced by its own conversion.
    for (const char *extension : {".jpg", ".png"}) {
        if ((lossless || extension == std::string_view(".jpg")) && fs::equivalent(input, fs::path(outputStem) += extension, error))
            throw ConvertError("the output would replace the input file");
    }
    const bool palette = lossless && !converted.png && fewColours(page);
    if (palette)
        converted.png = writePalettePage(page, input, outputStem, options);
    converted.output = outputStem;
    converted.output += converted.png ? ".png" : ".jpg";
    if (palette)
        return converted;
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
