#include "directdecoder.h"

#include "bandreader.h"
#include "memorybudget.h"
#include "rowconverter.h"
#include "rowsink.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kestrune::nconvert {

namespace {

// A floating-point page without a stated range is scaled by its own lowest and highest value,
// which takes a first pass over the page.
void findFloatRange(BandReader &reader, PageLayout &layout)
{
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    reader.run([&](const RowView &view) { widenFloatRange(layout, view, low, high); });
    if (low > high) {
        low = 0;
        high = 1;
    }
    // A page of one value keeps its place on the usual 0 to 1 scale rather than dividing by zero.
    if (low == high) {
        low = std::min(low, 0.0);
        high = std::max(high, 1.0);
    }
    layout.floatLow = low;
    layout.floatHigh = high;
    layout.floatRangeKnown = true;
}

} // namespace

void readDirect(TIFF *tif, const TiffOpener &openAgain, const PageLayout &storedLayout,
                const TiffDiagnostics &diagnostics, MemoryBudget &budget, RowSink &sink, const ColourTransform *colour)
{
    PageLayout layout = storedLayout;
    const std::uint64_t outBytes = std::uint64_t(layout.width) * layout.outputComponents();
    budget.reserve(RowConverter::bytesNeeded(layout, colour != nullptr) + outBytes);
    const std::unique_ptr<BandReader> reader = makeBandReader(tif, layout, diagnostics, budget, openAgain);
    if (layout.floatSamples && !layout.floatRangeKnown)
        findFloatRange(*reader, layout);

    RowConverter converter(tif, layout, colour);
    std::vector<std::uint8_t> out(outBytes);
    reader->run([&](const RowView &view) {
        converter.convert(view, out.data());
        sink.putRow(out.data());
    });
}

} // namespace kestrune::nconvert
