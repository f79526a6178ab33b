#include "recogniser.h"

#include "converterror.h"
#include "layoutreader.h"
#include "linegrouping.h"
#include "memorybudget.h"
#include "orienter.h"
#include "recognitionpreparation.h"
#include "rowsink.h"
#include "textshortfall.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace kestrune::nconvert {

namespace {

// A page that states no resolution is taken as a usual scan.
constexpr double kUsualDpi = 300;
constexpr double kMetresPerInch = 0.0254;
// White kept around the ink of a page cut to its ink: Tesseract finds lines best with some space
// around them.
constexpr double kInkMarginInches = 0.1;

struct TextDeleter
{
    void operator()(char *text) const { delete[] text; }
};

// Collects the upright rows into a picture for recognition: one bit per pixel for a bilevel page,
// 8-bit gray or 32-bit colour otherwise.
class PixSink : public RowSink
{
public:
    PixSink(std::uint32_t width, std::uint32_t height, int components, bool bilevel)
        : m_width(width), m_components(components), m_bilevel(bilevel),
          m_pix(pixCreate(int(width), int(height), bilevel ? 1 : components == 1 ? 8 : 32))
    {
        if (!m_pix)
            throw std::bad_alloc();
    }

    void putRow(const std::uint8_t *row) override
    {
        l_uint32 *line = pixGetData(m_pix.get()) + std::size_t(m_row++) * pixGetWpl(m_pix.get());
        for (std::uint32_t x = 0; x < m_width; ++x) {
            if (m_bilevel) {
                // Rows of a bilevel page hold 0 and 255; in the picture a set bit is black.
                if (row[x] < 128)
                    SET_DATA_BIT(line, x);
            } else if (m_components == 1) {
                SET_DATA_BYTE(line, x, row[x]);
            } else {
                const std::uint8_t *rgb = row + std::size_t(x) * 3;
                composeRGBPixel(rgb[0], rgb[1], rgb[2], line + x);
            }
        }
    }

    PIX *release() { return m_pix.release(); }

private:
    std::uint32_t m_width;
    int m_components;
    bool m_bilevel;
    std::uint32_t m_row = 0;
    PixPtr m_pix;
};

struct Dpi
{
    double x = kUsualDpi;
    double y = kUsualDpi;
};

// The upright page's resolution; a page that states none is taken as a usual scan, one that states
// only a ratio keeps it.
Dpi uprightDpi(const TiffPage &page)
{
    const Resolution &resolution = page.resolution();
    Dpi dpi;
    if (resolution.present && resolution.x > 0 && resolution.y > 0) {
        if (resolution.perMetre) {
            dpi = {resolution.x * kMetresPerInch, resolution.y * kMetresPerInch};
        } else {
            const double larger = std::max(resolution.x, resolution.y);
            dpi = {kUsualDpi * resolution.x / larger, kUsualDpi * resolution.y / larger};
        }
    }
    if (Orienter::transposes(page.orientation()))
        std::swap(dpi.x, dpi.y);
    return dpi;
}

// Reads the page upright at its stored pixels: the pixels of the page's picture.
PixPtr readUpright(TiffPage &page, MemoryBudget &budget)
{
    page.readBlackWhitePaletteAsGray();
    const PageLayout &layout = page.layout();
    const bool swap = Orienter::transposes(page.orientation());
    const std::uint32_t width = swap ? layout.height : layout.width;
    const std::uint32_t height = swap ? layout.width : layout.height;
    const bool bilevel = page.isBilevel();
    const int components = layout.outputComponents();
    const std::uint64_t bitsPerPixel = bilevel ? 1 : components == 1 ? 8 : 32;
    budget.reserve((std::uint64_t(width) * bitsPerPixel + 31) / 32 * 4, height);
    PixSink sink(width, height, components, bilevel);
    const StoredShape stored{layout.width, layout.height, components, bilevel};
    Orienter orienter(stored, page.orientation(), budget, sink);
    page.readRows(budget, orienter);
    orienter.finish();
    return PixPtr(sink.release());
}

// A one-bit page cut to the rectangle that holds its ink, with a margin: blank margins hold no text,
// yet Tesseract's layout analysis (its search for rules runs morphology over every pixel) costs in
// proportion to the area it is given. Returns null for a page without ink. Gray and colour pages
// are left whole: where their ink ends depends on a threshold Tesseract chooses itself. The cut is
// recorded in mapping.
PixPtr cutToInk(PixPtr pix, Dpi dpi, MemoryBudget &budget, PixelMapping &mapping)
{
    if (pixGetDepth(pix.get()) != 1)
        return pix;
    BOX *found = nullptr;
    if (pixClipBoxToForeground(pix.get(), nullptr, nullptr, &found) != 0 || !found)
        return nullptr;
    l_int32 x = 0, y = 0, width = 0, height = 0;
    boxGetGeometry(found, &x, &y, &width, &height);
    boxDestroy(&found);
    const int marginX = int(std::lround(dpi.x * kInkMarginInches));
    const int marginY = int(std::lround(dpi.y * kInkMarginInches));
    const int left = std::max(0, x - marginX);
    const int top = std::max(0, y - marginY);
    const int right = std::min(pixGetWidth(pix.get()), x + width + marginX);
    const int bottom = std::min(pixGetHeight(pix.get()), y + height + marginY);
    if (left == 0 && top == 0 && right == pixGetWidth(pix.get()) && bottom == pixGetHeight(pix.get()))
        return pix;
    budget.reserve((std::uint64_t(right - left) + 31) / 32 * 4, std::uint64_t(bottom - top));
    mapping.cropped(left, top);
    BOX *ink = boxCreate(left, top, right - left, bottom - top);
    PixPtr cut(pixClipRectangle(pix.get(), ink, nullptr));
    boxDestroy(&ink);
    if (!cut)
        throw std::bad_alloc();
    return cut;
}

// The lines of the paragraph the iterator stands at, with where their words lie. Leaves the
// iterator at the paragraph's last word.
std::vector<PlacedLine> placedLines(tesseract::ResultIterator &it)
{
    std::vector<PlacedLine> lines;
    int previousRight = 0;
    for (;;) {
        l_int32 left = 0, top = 0, right = 0, bottom = 0;
        if (lines.empty() || it.IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            PlacedLine line;
            if (it.BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom))
                line = PlacedLine{{}, left, right, bottom - top, 0, 0, 0};
            lines.push_back(line);
        }
        PlacedLine &line = lines.back();
        std::unique_ptr<char[], TextDeleter> word(it.GetUTF8Text(tesseract::RIL_WORD));
        if (word && it.BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
            if (line.words == 0) {
                line.firstWordWidth = right - left;
            } else {
                line.widestGap = std::max(line.widestGap, left - previousRight);
                line.text += ' ';
            }
            line.text += word.get();
            previousRight = right;
            ++line.words;
        }
        if (it.IsAtFinalElement(tesseract::RIL_PARA, tesseract::RIL_WORD) || !it.Next(tesseract::RIL_WORD))
            break;
    }
    return lines;
}

// Characters of the text, blanks not counted; a multi-byte UTF-8 character counts once.
std::size_t charactersIn(const std::vector<std::string> &paragraphs)
{
    std::size_t count = 0;
    for (const std::string &paragraph : paragraphs) {
        for (const char c : paragraph) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte > ' ' && (byte & 0xC0) != 0x80)
                ++count;
        }
    }
    return count;
}

} // namespace

Recogniser::Recogniser(std::string language)
    : m_language(std::move(language))
{
    // Leptonica tells of its choices on stderr (which way it turned a page); only its errors are
    // worth a line there.
    setMsgSeverity(L_SEVERITY_ERROR);
}

Recogniser::~Recogniser() = default;

RecognisedText Recogniser::recognise(const fs::path &input, std::uint32_t pageIndex, DirectoryHint hint,
                                     std::chrono::milliseconds timeLeft)
{
    std::error_code error;
    if (!fs::is_regular_file(input, error))
        throw ConvertError("not an existing file");
    TiffPage page(input.string().c_str(), pageIndex, hint);
    MemoryBudget budget;
    const Dpi dpi = uprightDpi(page);
    // Specks go before the cut: strewn over the margins they would keep it from cutting anything.
    PixPtr upright = withoutSpecks(readUpright(page, budget), dpi.x, dpi.y, budget);
    RecognisedText recognised;
    recognised.words.width = std::uint32_t(pixGetWidth(upright.get()));
    recognised.words.height = std::uint32_t(pixGetHeight(upright.get()));
    // Every change made to the page's size, place or angle for recognition is recorded here, so
    // the words' places are mapped back onto the picture the document shows.
    PixelMapping mapping;
    PixPtr ink = cutToInk(std::move(upright), dpi, budget, mapping);
    if (!ink)
        return recognised;
    int resolution = 0;
    PixPtr pix = deskewed(squarePixels(std::move(ink), dpi.x, dpi.y, budget, resolution, mapping), budget, mapping);

    if (!m_api) {
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        // The data folder is Tesseract's own (TESSDATA_PREFIX when set).
        if (api->Init(nullptr, m_language.c_str(), tesseract::OEM_DEFAULT) != 0)
            throw ConvertError("the text recognition data for \"" + m_language + "\" cannot be loaded");
        // The page's own layout, as the tesseract command finds it: columns are read one after
        // the other, not line across line.
        api->SetPageSegMode(tesseract::PSM_AUTO);
        // Every line is read as proportional text: the search for fixed-pitch character cells
        // served the older classifier, costs a few percent of each page and, on typewritten
        // pages, breaks paragraphs where the line recogniser reads them whole.
        api->SetVariable("textord_all_prop", "1");
        api->SetVariable("thresholding_method", kTesseractThresholdingMethod);
        m_api = std::move(api);
    }
    budget.reserve(std::uint64_t(pixGetWidth(pix.get()) + 7) / 8, std::uint64_t(pixGetHeight(pix.get())));
    const PixPtr pageInk = inkOf(pix.get());
    m_api->SetImage(pix.get());
    m_api->SetSourceResolution(resolution);
    pix.reset();
    tesseract::ETEXT_DESC monitor;
    monitor.set_deadline_msecs(int(std::max<std::chrono::milliseconds::rep>(1, timeLeft.count())));
    const int failed = m_api->Recognize(&monitor);
    if (monitor.deadline_exceeded()) {
        m_api->Clear();
        throw ConvertError("recognising the text took longer than the page may take");
    }
    if (failed != 0) {
        m_api->Clear();
        throw ConvertError("the text could not be recognised");
    }

    std::vector<std::string> &paragraphs = recognised.paragraphs;
    std::unique_ptr<tesseract::ResultIterator> it(m_api->GetIterator());
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_PARA))
                continue;
            for (std::string &paragraph : paragraphsOfLines(placedLines(*it)))
                paragraphs.push_back(std::move(paragraph));
        } while (it->Next(tesseract::RIL_PARA));
        // The same result once more, word by word: where each stands, for text laid under the picture.
        recognised.words.lines = readWordLayout(*it, mapping);
    }
    it.reset();
    m_api->Clear();
    recognised.littleText = littleTextRead(pageInk.get(), resolution, charactersIn(paragraphs));
    return recognised;
}

} // namespace kestrune::nconvert
