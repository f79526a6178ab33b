/*
 * Decodes one TIFF page from top to bottom and hands each row to the caller's callback as a
 * RowView. makeBandReader picks a reader from the page layout: tiles, separate planes in moderate
 * strips, separate planes whose strip band would exceed 64 MiB, or contiguous strips. Each
 * constructor checks the layout against libtiff's sizes and reserves its buffers in the
 * MemoryBudget before run allocates them. Every libtiff read is followed by a TiffDiagnostics
 * check. Readers keep references to the layout and diagnostics and never close the given handle,
 * so all three must outlive the reader.
 */
#include "bandreader.h"

#include "converterror.h"
#include "memorybudget.h"
#include "tiffdiagnostics.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace kestrune::nconvert {

namespace {

// Above this, a band of one strip from every plane is not held; each plane is read row by row.
constexpr std::uint64_t kMaxPlaneBandBytes = std::uint64_t(64) << 20;

// Only PlaneScanlineReader uses this, for the handles it opens itself; the handle passed to
// makeBandReader is never closed here.
struct TiffCloser
{
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};

// Every buffer holds kRowSlack bytes beyond its data, the same amount each constructor adds when
// it reserves that buffer in the budget.
std::vector<std::uint8_t> rowBuffer(std::uint64_t bytes)
{
    return std::vector<std::uint8_t>(static_cast<std::size_t>(bytes) + kRowSlack);
}

// Contiguous strips, read a scanline at a time so that a page stored as one huge strip never
// needs more than a row of decoded data.
class ScanlineReader : public BandReader
{
public:
    ScanlineReader(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics, MemoryBudget &budget)
        : m_tif(tif)
        , m_layout(layout)
        , m_diagnostics(diagnostics)
        , m_lineBytes(TIFFScanlineSize64(tif))
    {
        // TIFFScanlineSize64 returns 0 on failure, so the diagnostics are checked before that size
        // is compared with anything.
        diagnostics.check("cannot read the image layout");
        // A scanline must hold at least the bits rowBits counts for all samples of a row; a
        // shorter one would let the row view run past the data.
        if (m_lineBytes * 8 < rowBits(layout, layout.samplesPerPixel))
            throw ConvertError("the strip layout of the image is not usable");
        budget.reserve(m_lineBytes + kRowSlack);
    }

    void run(const RowCallback &emit) override
    {
        // One buffer serves every row, so the view passed to emit points into data that the next
        // read overwrites.
        std::vector<std::uint8_t> line = rowBuffer(m_lineBytes);
        for (std::uint32_t row = 0; row < m_layout.height; ++row) {
            if (TIFFReadScanline(m_tif, line.data(), row, 0) < 0)
                m_diagnostics.fail("cannot decode row " + std::to_string(row));
            m_diagnostics.check("cannot decode row " + std::to_string(row));
            emit(contiguousRow(m_layout, line.data()));
        }
    }

private:
    TIFF *m_tif;
    const PageLayout &m_layout;
    const TiffDiagnostics &m_diagnostics;
    std::uint64_t m_lineBytes;
};

// Separate planes in strips: one strip of each plane makes a band.
class PlaneStripReader : public BandReader
{
public:
    PlaneStripReader(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics, MemoryBudget &budget)
        : m_tif(tif)
        , m_layout(layout)
        , m_diagnostics(diagnostics)
        , m_planeRowBytes((rowBits(layout, 1) + 7) / 8)
    {
        // A page without the tag gets libtiff's default, which is larger than any height; the
        // clamp brings that down to the page height and turns 0 into 1, which the division below
        // needs.
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &m_rowsPerStrip);
        m_rowsPerStrip = std::clamp<std::uint32_t>(m_rowsPerStrip, 1, layout.height);
        // Rounds up: 1000 rows at 64 rows per strip give 16 strips per plane, and the last holds
        // 40 rows.
        m_stripsPerPlane = (layout.height - 1) / m_rowsPerStrip + 1;
        // Strip indices below reach (samplesPerPixel - 1) * m_stripsPerPlane + band, so a file
        // with fewer strips is refused here rather than read out of range.
        if (TIFFNumberOfStrips(tif) < std::uint64_t(m_stripsPerPlane) * layout.samplesPerPixel)
            throw ConvertError("the image has fewer strips than its planes need");
        // Passes the size of one plane's strip together with the plane count, matching the buffers
        // run allocates.
        budget.reserve(m_planeRowBytes * m_rowsPerStrip + kRowSlack, layout.samplesPerPixel);
    }

    void run(const RowCallback &emit) override
    {
        std::vector<std::vector<std::uint8_t>> planes;
        for (int s = 0; s < m_layout.samplesPerPixel; ++s)
            planes.push_back(rowBuffer(m_planeRowBytes * m_rowsPerStrip));

        for (std::uint32_t band = 0; band < m_stripsPerPlane; ++band) {
            const std::uint32_t firstRow = band * m_rowsPerStrip;
            const std::uint32_t rows = std::min(m_rowsPerStrip, m_layout.height - firstRow);
            const std::string what = "cannot decode rows " + std::to_string(firstRow) + " to "
                                   + std::to_string(firstRow + rows - 1);
            for (int s = 0; s < m_layout.samplesPerPixel; ++s) {
                // Only this band's rows are asked for, so the shorter last strip is not expected
                // to be full; a short or failed read is reported.
                const auto wanted = static_cast<tmsize_t>(m_planeRowBytes * rows);
                // Planes are stored one after the other: with 16 strips per plane, band 3 of the
                // second plane is strip 19.
                const tmsize_t got = TIFFReadEncodedStrip(m_tif, s * m_stripsPerPlane + band, planes[s].data(), wanted);
                if (got < wanted)
                    m_diagnostics.fail(what);
                m_diagnostics.check(what);
            }
            // The views point into the plane buffers, which the next band overwrites.
            for (std::uint32_t i = 0; i < rows; ++i) {
                RowView view;
                for (int s = 0; s < m_layout.samplesPerPixel; ++s)
                    view.base[s] = planes[s].data() + i * m_planeRowBytes;
                view.stepBits = m_layout.bitsPerSample;
                emit(view);
            }
        }
    }

private:
    TIFF *m_tif;
    const PageLayout &m_layout;
    const TiffDiagnostics &m_diagnostics;
    std::uint64_t m_planeRowBytes;
    std::uint32_t m_rowsPerStrip = 0;
    std::uint32_t m_stripsPerPlane = 0;
};

// Separate planes in large strips: one libtiff handle per plane reads its plane a scanline at a
// time, so a row of every plane is all that is held, however large the strips.
class PlaneScanlineReader : public BandReader
{
public:
    PlaneScanlineReader(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics,
                        MemoryBudget &budget, const TiffOpener &openAgain)
        : m_layout(layout)
        , m_diagnostics(diagnostics)
        , m_planeRowBytes((rowBits(layout, 1) + 7) / 8)
    {
        // With separate planes a libtiff scanline is one sample's row, so it must equal the plane
        // row size exactly.
        if (TIFFScanlineSize64(tif) != m_planeRowBytes)
            throw ConvertError("the strip layout of the image is not usable");
        budget.reserve(m_planeRowBytes + kRowSlack, layout.samplesPerPixel);
        m_planes.push_back(tif);
        // One handle reading every plane row by row would keep jumping between strips of different
        // planes; each extra plane gets its own handle so each keeps its place in its own plane.
        for (int s = 1; s < layout.samplesPerPixel; ++s) {
            m_extraHandles.emplace_back(openAgain());
            m_planes.push_back(m_extraHandles.back().get());
        }
        // The check follows the constructor's libtiff calls, the reopenings included.
        diagnostics.check("cannot read the image layout");
    }

    void run(const RowCallback &emit) override
    {
        std::vector<std::vector<std::uint8_t>> rows;
        RowView view;
        view.stepBits = m_layout.bitsPerSample;
        for (int s = 0; s < m_layout.samplesPerPixel; ++s) {
            rows.push_back(rowBuffer(m_planeRowBytes));
            // The bases are taken once: when the outer vector grows, the moved inner vectors keep
            // their buffers, so these pointers stay valid.
            view.base[s] = rows.back().data();
        }
        for (std::uint32_t row = 0; row < m_layout.height; ++row) {
            const std::string what = "cannot decode row " + std::to_string(row);
            for (int s = 0; s < m_layout.samplesPerPixel; ++s) {
                if (TIFFReadScanline(m_planes[s], rows[s].data(), row, static_cast<std::uint16_t>(s)) < 0)
                    m_diagnostics.fail(what);
                m_diagnostics.check(what);
            }
            emit(view);
        }
    }

private:
    const PageLayout &m_layout;
    const TiffDiagnostics &m_diagnostics;
    std::uint64_t m_planeRowBytes;
    std::vector<std::unique_ptr<TIFF, TiffCloser>> m_extraHandles;
    std::vector<TIFF *> m_planes;
};

// Tiles, contiguous or in planes: a row of tiles makes a band. Only the rows and columns of a tile
// that lie inside the image are decoded and kept, so a tile declared far larger than the image
// costs no more than the image itself.
class TileReader : public BandReader
{
public:
    TileReader(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics, MemoryBudget &budget)
        : m_tif(tif)
        , m_layout(layout)
        , m_diagnostics(diagnostics)
    {
        // A missing or zero tile size is reported, since the tile counts below divide by both
        // values.
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &m_tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &m_tileLength)
            || m_tileWidth == 0 || m_tileLength == 0) {
            diagnostics.fail("the tile size is missing");
        }
        // Contiguous data is one plane holding every sample; separate data has one plane per
        // sample of one sample each.
        m_planeCount = layout.separatePlanes ? layout.samplesPerPixel : 1;
        const int samplesInPlane = layout.separatePlanes ? 1 : layout.samplesPerPixel;
        m_tileRowBytes = TIFFTileRowSize64(tif);
        const std::uint64_t tileBytes = TIFFTileSize64(tif);
        diagnostics.check("cannot read the image layout");
        // Tile rows are copied side by side, so each must hold exactly its pixels, in whole bytes,
        // for the bit offsets to run on across tiles.
        if (m_tileRowBytes * 8 != std::uint64_t(m_tileWidth) * samplesInPlane * layout.bitsPerSample
            || tileBytes / m_tileRowBytes < m_tileLength) {
            // With 1-bit samples, a tile 12 pixels wide has 2-byte rows, 16 bits against 12, and
            // is refused here; so is a tile whose size cannot hold m_tileLength such rows.
            throw ConvertError("the tile layout of the image is not usable");
        }
        // Rounds up: an image 100 pixels wide with 64-pixel tiles needs 2 tiles across.
        m_tilesAcross = (layout.width - 1) / m_tileWidth + 1;
        // A tile taller than the image only costs the image's rows, because every band holds at
        // most this many.
        m_bandRows = std::min(m_tileLength, layout.height);
        // One image row of one plane in whole bytes; band rows sit this far apart, whatever the
        // tile width.
        m_bandStride = (rowBits(layout, samplesInPlane) + 7) / 8;
        // One tile buffer shared by every tile and plane, then one band per plane.
        budget.reserve(m_tileRowBytes * m_bandRows);
        budget.reserve(m_bandStride * m_bandRows + kRowSlack, m_planeCount);
    }

    void run(const RowCallback &emit) override
    {
        // Sized for the tallest band; readTile asks only for the rows the current band needs,
        // which never exceed this.
        m_tile.assign(static_cast<std::size_t>(m_tileRowBytes * m_bandRows), 0);
        std::vector<std::vector<std::uint8_t>> bands;
        for (int p = 0; p < m_planeCount; ++p)
            bands.push_back(rowBuffer(m_bandStride * m_bandRows));

        // The last band may be shorter than a tile: 100 rows in 64-row tiles give bands of 64 and
        // 36 rows.
        for (std::uint32_t top = 0; top < m_layout.height; top += m_tileLength) {
            const std::uint32_t rows = std::min(m_tileLength, m_layout.height - top);
            for (int p = 0; p < m_planeCount; ++p) {
                for (std::uint32_t t = 0; t < m_tilesAcross; ++t)
                    readTile(t, top, rows, p, bands[p].data());
            }
            for (std::uint32_t i = 0; i < rows; ++i) {
                if (m_layout.separatePlanes) {
                    RowView view;
                    for (int s = 0; s < m_layout.samplesPerPixel; ++s)
                        view.base[s] = bands[s].data() + i * m_bandStride;
                    view.stepBits = m_layout.bitsPerSample;
                    emit(view);
                } else {
                    emit(contiguousRow(m_layout, bands[0].data() + i * m_bandStride));
                }
            }
        }
    }

private:
    // Decodes the first `rows` rows of one tile and copies the part inside the image into the band.
    void readTile(std::uint32_t t, std::uint32_t top, std::uint32_t rows, int plane, std::uint8_t *band)
    {
        const std::string what = "cannot decode the tile at " + std::to_string(std::uint64_t(t) * m_tileWidth) + ", "
                               + std::to_string(top);
        const std::uint32_t x = t * m_tileWidth;
        // Depth is 0; the plane argument picks the plane's own tiles when planes are separate.
        const ttile_t index = TIFFComputeTile(m_tif, x, top, 0, static_cast<std::uint16_t>(plane));
        const auto wanted = static_cast<tmsize_t>(m_tileRowBytes * rows);
        if (TIFFReadEncodedTile(m_tif, index, m_tile.data(), wanted) < wanted)
            m_diagnostics.fail(what);
        m_diagnostics.check(what);
        const std::uint64_t offset = std::uint64_t(t) * m_tileRowBytes;
        // Clips the rightmost tile: at 8 bits, with a 100-pixel image and 64-pixel tiles, tile 1
        // starts at byte 64 and copies 36 bytes of each row. Since t * m_tileWidth stays below the
        // image width, the offset stays below m_bandStride.
        const std::uint64_t bytes = std::min(m_tileRowBytes, m_bandStride - offset);
        for (std::uint32_t i = 0; i < rows; ++i)
            std::memcpy(band + i * m_bandStride + offset, m_tile.data() + i * m_tileRowBytes, bytes);
    }

    TIFF *m_tif;
    const PageLayout &m_layout;
    const TiffDiagnostics &m_diagnostics;
    std::uint32_t m_tileWidth = 0;
    std::uint32_t m_tileLength = 0;
    int m_planeCount = 1;
    std::uint64_t m_tileRowBytes = 0;
    std::uint32_t m_tilesAcross = 0;
    std::uint32_t m_bandRows = 0;
    std::uint64_t m_bandStride = 0;
    std::vector<std::uint8_t> m_tile;
};

} // namespace

std::unique_ptr<BandReader> makeBandReader(TIFF *tif, const PageLayout &layout, const TiffDiagnostics &diagnostics,
                                           MemoryBudget &budget, const TiffOpener &openAgain)
{
    // Tiles are checked first, so a tiled page with separate planes also goes to TileReader.
    if (layout.tiled)
        return std::make_unique<TileReader>(tif, layout, diagnostics, budget);
    if (layout.separatePlanes) {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        // Estimates what PlaneStripReader would hold: for 8-bit RGB 10000 pixels wide and stored
        // in one 8000-row strip, 10000 * 8000 * 3 bytes, far above the 64 MiB limit; 64-row strips
        // need only 1920000 bytes.
        const std::uint64_t bandBytes = (rowBits(layout, 1) + 7) / 8
                                      * std::clamp<std::uint32_t>(rowsPerStrip, 1, layout.height) * layout.samplesPerPixel;
        if (bandBytes > kMaxPlaneBandBytes)
            return std::make_unique<PlaneScanlineReader>(tif, layout, diagnostics, budget, openAgain);
        return std::make_unique<PlaneStripReader>(tif, layout, diagnostics, budget);
    }
    return std::make_unique<ScanlineReader>(tif, layout, diagnostics, budget);
}

} // namespace kestrune::nconvert
