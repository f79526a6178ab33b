#include "jpegpassthrough.h"

#include "converterror.h"
#include "outputfile.h"

#include <tiffio.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace kestrune::nconvert {

namespace {

constexpr std::uint64_t kBlockBytes = DCTSIZE2 * sizeof(JCOEF);

// One strip or tile: where it lies on the stored page and the frame size libtiff expects of it.
struct Piece
{
    std::uint32_t index = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // libtiff accepts a last strip whose frame is taller than the rows left, and decodes only those.
    bool lastStrip = false;
};

// What the TIFF tags say about a page that may keep its data.
struct StoredJpeg
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 0;
    std::uint16_t subsamplingH = 1;
    std::uint16_t subsamplingV = 1;
    bool tiled = false;
    std::vector<Piece> pieces;
};

std::uint64_t divideUp(std::uint64_t value, std::uint64_t by)
{
    return (value + by - 1) / by;
}

// Only data that libtiff itself decodes as plain 8-bit gray, or as YCbCr it turns into RGB, means
// the same pixels when it stands as a JFIF file.
bool readStoredJpeg(TIFF *tif, StoredJpeg &page)
{
    std::uint16_t compression = 0;
    std::uint16_t photometric = 0;
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (compression != COMPRESSION_JPEG || bits != 8 || sampleFormat != SAMPLEFORMAT_UINT
        || !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)
        || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height)) {
        return false;
    }
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1) {
        page.components = 1;
    } else if (photometric == PHOTOMETRIC_YCBCR && samples == 3 && planar == PLANARCONFIG_CONTIG) {
        page.components = 3;
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &page.subsamplingH, &page.subsamplingV);
    } else {
        return false;
    }
    if (page.width == 0 || page.height == 0)
        return false;

    page.tiled = TIFFIsTiled(tif);
    if (page.tiled) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        if (!TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight)
            || tileWidth == 0 || tileHeight == 0) {
            return false;
        }
        const std::uint64_t across = divideUp(page.width, tileWidth);
        const std::uint64_t down = divideUp(page.height, tileHeight);
        if (across * down != TIFFNumberOfTiles(tif))
            return false;
        for (std::uint64_t row = 0; row < down; ++row) {
            for (std::uint64_t column = 0; column < across; ++column) {
                page.pieces.push_back({std::uint32_t(row * across + column), std::uint32_t(column * tileWidth),
                                       std::uint32_t(row * tileHeight), tileWidth, tileHeight, false});
            }
        }
    } else {
        std::uint32_t rowsPerStrip = page.height;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp(rowsPerStrip, std::uint32_t(1), page.height);
        const std::uint64_t strips = divideUp(page.height, rowsPerStrip);
        if (strips != TIFFNumberOfStrips(tif))
            return false;
        for (std::uint64_t strip = 0; strip < strips; ++strip) {
            const std::uint32_t top = std::uint32_t(strip * rowsPerStrip);
            page.pieces.push_back({std::uint32_t(strip), 0, top, page.width, std::min(rowsPerStrip, page.height - top),
                                   strip + 1 == strips});
        }
    }
    return true;
}

// The coefficients of a page's pieces copied into one picture, turned on the way. libjpeg reports
// errors by jumping back to the setjmp of the method that called it; every such method keeps only
// trivial locals, so the jump skips no destructor.
class CoefficientJoin
{
public:
    CoefficientJoin(const StoredJpeg &page, int orientation)
        : m_page(page)
        , m_transposes(orientation >= 5 && orientation <= 8)
        , m_mirrorsAcross(orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7)
        , m_mirrorsDown(orientation == 3 || orientation == 4 || orientation == 7 || orientation == 8)
    {
        m_in.err = jpeg_std_error(&m_error.base);
        m_out.err = &m_error.base;
        m_error.base.error_exit = &CoefficientJoin::onError;
        m_error.base.emit_message = &CoefficientJoin::onMessage;
        jpeg_create_decompress(&m_in);
        jpeg_create_compress(&m_out);
        // Where each output coefficient comes from: in a turned block the frequencies across and
        // down trade places, and a mirrored one has its odd frequencies in that direction negated.
        for (int down = 0; down < DCTSIZE; ++down) {
            for (int across = 0; across < DCTSIZE; ++across) {
                const int at = down * DCTSIZE + across;
                m_source[at] = m_transposes ? across * DCTSIZE + down : at;
                m_negate[at] = ((m_mirrorsAcross && (across & 1)) != (m_mirrorsDown && (down & 1)));
            }
        }
    }

    ~CoefficientJoin()
    {
        jpeg_destroy_compress(&m_out);
        jpeg_destroy_decompress(&m_in);
    }

    CoefficientJoin(const CoefficientJoin &) = delete;
    CoefficientJoin &operator=(const CoefficientJoin &) = delete;

    // Reads one piece's coefficients, after the tables the file shares between its pieces.
    bool readPiece(const std::vector<std::uint8_t> &tables, const std::uint8_t *data, std::size_t size)
    {
        if (setjmp(m_error.jump))
            return false;
        m_error.warnings = 0;
        if (!tables.empty()) {
            jpeg_mem_src(&m_in, tables.data(), static_cast<unsigned long>(tables.size()));
            if (jpeg_read_header(&m_in, FALSE) != JPEG_HEADER_TABLES_ONLY)
                return false;
        }
        jpeg_mem_src(&m_in, data, static_cast<unsigned long>(size));
        jpeg_read_header(&m_in, TRUE);
        m_coefficients = jpeg_read_coefficients(&m_in);
        // Damaged data that libjpeg only warns about is left to the decoder, which reports it as today.
        return m_error.warnings == 0 && m_in.data_precision == 8 && m_in.num_components == m_page.components;
    }

    // Sets the picture up from the first piece: its tables, its sampling, the turned size.
    bool startOutput(const Density &density)
    {
        if (setjmp(m_error.jump))
            return false;
        if (m_page.components == 3) {
            // As libtiff insists: the luma sampled as the tags say, the chroma once per block of it.
            if (m_in.comp_info[0].h_samp_factor != m_page.subsamplingH || m_in.comp_info[0].v_samp_factor != m_page.subsamplingV)
                return false;
            for (int c = 1; c < 3; ++c) {
                if (m_in.comp_info[c].h_samp_factor != 1 || m_in.comp_info[c].v_samp_factor != 1)
                    return false;
            }
        }
        // A single component is coded without interleaving: its unit is one block, whatever its factors.
        for (int c = 0; c < m_page.components; ++c) {
            m_sampling[c][0] = m_page.components == 1 ? 1 : m_in.comp_info[c].h_samp_factor;
            m_sampling[c][1] = m_page.components == 1 ? 1 : m_in.comp_info[c].v_samp_factor;
            std::copy_n(m_in.comp_info[c].quant_table->quantval, DCTSIZE2, m_quant[c].begin());
        }
        m_unitWidth = std::uint32_t(m_sampling[0][0]) * DCTSIZE;
        m_unitHeight = std::uint32_t(m_sampling[0][1]) * DCTSIZE;

        // A mirror moves the partly filled blocks of the right or bottom edge to the other side, where
        // they would show their padding: only whole units can be mirrored.
        const bool mirrorsStoredColumns = m_transposes ? m_mirrorsDown : m_mirrorsAcross;
        const bool mirrorsStoredRows = m_transposes ? m_mirrorsAcross : m_mirrorsDown;
        if ((mirrorsStoredColumns && m_page.width % m_unitWidth != 0) || (mirrorsStoredRows && m_page.height % m_unitHeight != 0))
            return false;
        const std::uint32_t width = m_transposes ? m_page.height : m_page.width;
        const std::uint32_t height = m_transposes ? m_page.width : m_page.height;
        if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
            return false;

        jpeg_copy_critical_parameters(&m_in, &m_out);
        m_out.image_width = width;
        m_out.image_height = height;
        // A coefficient keeps its quantised value when it trades places, so its step must move with it.
        for (JQUANT_TBL *table : m_out.quant_tbl_ptrs) {
            if (!table || !m_transposes)
                continue;
            const std::array<UINT16, DCTSIZE2> stored = std::to_array(table->quantval);
            for (int i = 0; i < DCTSIZE2; ++i)
                table->quantval[i] = stored[m_source[i]];
        }
        m_out.jpeg_color_space = m_page.components == 1 ? JCS_GRAYSCALE : JCS_YCbCr;
        for (int c = 0; c < m_page.components; ++c) {
            jpeg_component_info &component = m_out.comp_info[c];
            component.component_id = c + 1;
            component.h_samp_factor = m_sampling[c][m_transposes ? 1 : 0];
            component.v_samp_factor = m_sampling[c][m_transposes ? 0 : 1];
        }
        m_out.write_JFIF_header = TRUE;
        m_out.JFIF_major_version = 1;
        m_out.JFIF_minor_version = 1;
        m_out.write_Adobe_marker = FALSE;
        m_out.density_unit = static_cast<UINT8>(density.unit);
        m_out.X_density = m_transposes ? density.y : density.x;
        m_out.Y_density = m_transposes ? density.x : density.y;
        m_out.optimize_coding = TRUE;

        const int maxAcross = m_out.comp_info[0].h_samp_factor;
        const int maxDown = m_out.comp_info[0].v_samp_factor;
        for (int c = 0; c < m_page.components; ++c) {
            const jpeg_component_info &component = m_out.comp_info[c];
            const JDIMENSION across = JDIMENSION(divideUp(std::uint64_t(width) * component.h_samp_factor, maxAcross * DCTSIZE));
            const JDIMENSION down = JDIMENSION(divideUp(std::uint64_t(height) * component.v_samp_factor, maxDown * DCTSIZE));
            // libjpeg reads whole units, so the arrays are rounded up to them; blocks no piece fills stay zero.
            const JDIMENSION rows = JDIMENSION(divideUp(down, component.v_samp_factor) * component.v_samp_factor);
            m_outArrays[c] = (*m_out.mem->request_virt_barray)(
                reinterpret_cast<j_common_ptr>(&m_out), JPOOL_IMAGE, TRUE,
                JDIMENSION(divideUp(across, component.h_samp_factor) * component.h_samp_factor), rows, rows);
            m_outRows[c] = rows;
        }
        (*m_out.mem->realize_virt_arrays)(reinterpret_cast<j_common_ptr>(&m_out));
        // Opened whole once, so the blocks can be written in the turned order.
        for (int c = 0; c < m_page.components; ++c)
            m_outBlocks[c] = (*m_out.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&m_out), m_outArrays[c], 0, m_outRows[c], TRUE);
        return true;
    }

    // Copies the piece just read into the picture when it fits the first piece's tables and units.
    bool placePiece(const Piece &piece)
    {
        if (setjmp(m_error.jump))
            return false;
        const bool frameFits = m_in.image_width == piece.width
            && (m_in.image_height == piece.height || (piece.lastStrip && m_in.image_height > piece.height));
        if (!frameFits || piece.x % m_unitWidth != 0 || piece.y % m_unitHeight != 0)
            return false;
        for (int c = 0; c < m_page.components; ++c) {
            const jpeg_component_info &component = m_in.comp_info[c];
            const int across = m_page.components == 1 ? 1 : component.h_samp_factor;
            const int down = m_page.components == 1 ? 1 : component.v_samp_factor;
            if (across != m_sampling[c][0] || down != m_sampling[c][1]
                || !std::equal(m_quant[c].begin(), m_quant[c].end(), component.quant_table->quantval)) {
                return false;
            }
        }
        for (int c = 0; c < m_page.components; ++c) {
            const jpeg_component_info &component = m_in.comp_info[c];
            const std::uint32_t firstColumn = piece.x / DCTSIZE * std::uint32_t(m_sampling[c][0]) / std::uint32_t(m_sampling[0][0]);
            const std::uint32_t firstRow = piece.y / DCTSIZE * std::uint32_t(m_sampling[c][1]) / std::uint32_t(m_sampling[0][1]);
            const std::uint32_t columns = storedBlocks(m_page.width, c, 0);
            const std::uint32_t rows = storedBlocks(m_page.height, c, 1);
            for (JDIMENSION row = 0; row < component.height_in_blocks && firstRow + row < rows; ++row) {
                JBLOCKARRAY source = (*m_in.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&m_in),
                                                                     m_coefficients[c], row, 1, FALSE);
                for (JDIMENSION column = 0; column < component.width_in_blocks && firstColumn + column < columns; ++column)
                    placeBlock(source[0][column], c, firstColumn + column, firstRow + row, columns, rows);
            }
        }
        jpeg_abort_decompress(&m_in);
        return true;
    }

    void write(std::FILE *out)
    {
        if (setjmp(m_error.jump))
            throw ConvertError(std::string("cannot write the JPEG file: ") + m_error.message);
        jpeg_stdio_dest(&m_out, out);
        jpeg_write_coefficients(&m_out, m_outArrays.data());
        jpeg_finish_compress(&m_out);
    }

private:
    // Blocks of component c that hold pixels of the stored page, across (axis 0) or down (axis 1).
    std::uint32_t storedBlocks(std::uint32_t pixels, int c, int axis) const
    {
        return std::uint32_t(divideUp(std::uint64_t(pixels) * m_sampling[c][axis], std::uint64_t(m_sampling[0][axis]) * DCTSIZE));
    }

    void placeBlock(const JCOEF *from, int c, std::uint32_t column, std::uint32_t row, std::uint32_t columns, std::uint32_t rows)
    {
        const std::uint32_t across = m_transposes ? row : column;
        const std::uint32_t down = m_transposes ? column : row;
        const std::uint32_t acrossCount = m_transposes ? rows : columns;
        const std::uint32_t downCount = m_transposes ? columns : rows;
        JCOEF *to = m_outBlocks[c][m_mirrorsDown ? downCount - 1 - down : down][m_mirrorsAcross ? acrossCount - 1 - across : across];
        for (int i = 0; i < DCTSIZE2; ++i)
            to[i] = m_negate[i] ? JCOEF(-from[m_source[i]]) : from[m_source[i]];
    }

    struct ErrorManager
    {
        jpeg_error_mgr base;
        std::jmp_buf jump;
        char message[JMSG_LENGTH_MAX];
        int warnings;
    };

    static void onError(j_common_ptr info)
    {
        auto *error = reinterpret_cast<ErrorManager *>(info->err);
        (*info->err->format_message)(info, error->message);
        std::longjmp(error->jump, 1);
    }

    static void onMessage(j_common_ptr info, int level)
    {
        if (level < 0)
            ++reinterpret_cast<ErrorManager *>(info->err)->warnings;
    }

    const StoredJpeg &m_page;
    const bool m_transposes;
    const bool m_mirrorsAcross;
    const bool m_mirrorsDown;
    std::array<int, DCTSIZE2> m_source{};
    std::array<bool, DCTSIZE2> m_negate{};
    ErrorManager m_error{};
    jpeg_decompress_struct m_in{};
    jpeg_compress_struct m_out{};
    jvirt_barray_ptr *m_coefficients = nullptr;
    int m_sampling[3][2] = {};
    std::array<std::array<UINT16, DCTSIZE2>, 3> m_quant{};
    std::uint32_t m_unitWidth = DCTSIZE;
    std::uint32_t m_unitHeight = DCTSIZE;
    std::array<jvirt_barray_ptr, 3> m_outArrays{};
    std::array<JDIMENSION, 3> m_outRows{};
    std::array<JBLOCKARRAY, 3> m_outBlocks{};
};

// The coefficients of the whole page, of its largest piece, and the piece's compressed bytes,
// with room for the padding of partly filled units.
std::uint64_t bytesNeeded(const StoredJpeg &page, std::uint64_t largestPiece)
{
    const auto blocks = [&](std::uint64_t width, std::uint64_t height) {
        const std::uint64_t luma = (divideUp(width, DCTSIZE) + 4) * (divideUp(height, DCTSIZE) + 4);
        const std::uint64_t chroma = (divideUp(width, DCTSIZE * page.subsamplingH) + 1) * (divideUp(height, DCTSIZE * page.subsamplingV) + 1);
        return (luma + (page.components == 3 ? 2 * chroma : 0)) * kBlockBytes;
    };
    const Piece &first = page.pieces.front();
    return blocks(page.width, page.height) + blocks(first.width, first.height) + largestPiece;
}

} // namespace

bool writeKeptJpeg(TIFF *tif, int orientation, const Density &density, const std::filesystem::path &output,
                   std::uint64_t maxPageBytes)
{
    StoredJpeg page;
    if (!readStoredJpeg(tif, page))
        return false;
    // Byte counts are checked against the file before a buffer is sized by them.
    struct stat stored {};
    if (fstat(TIFFFileno(tif), &stored) != 0)
        return false;
    std::uint64_t largestPiece = 0;
    for (const Piece &piece : page.pieces) {
        const std::uint64_t size = TIFFGetStrileByteCount(tif, piece.index);
        const std::uint64_t offset = TIFFGetStrileOffset(tif, piece.index);
        if (size == 0 || offset > std::uint64_t(stored.st_size) || size > std::uint64_t(stored.st_size) - offset)
            return false;
        largestPiece = std::max(largestPiece, size);
    }
    if (bytesNeeded(page, largestPiece) > maxPageBytes)
        return false;

    std::vector<std::uint8_t> tables;
    std::uint32_t tablesSize = 0;
    void *tablesData = nullptr;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &tablesSize, &tablesData) && tablesData && tablesSize > 0) {
        const auto *bytes = static_cast<const std::uint8_t *>(tablesData);
        tables.assign(bytes, bytes + tablesSize);
    }
    std::vector<std::uint8_t> data(largestPiece);
    CoefficientJoin join(page, orientation);
    for (const Piece &piece : page.pieces) {
        const tmsize_t size = tmsize_t(TIFFGetStrileByteCount(tif, piece.index));
        const tmsize_t read = page.tiled ? TIFFReadRawTile(tif, piece.index, data.data(), size)
                                         : TIFFReadRawStrip(tif, piece.index, data.data(), size);
        if (read <= 0 || !join.readPiece(tables, data.data(), std::size_t(read)))
            return false;
        if (&piece == &page.pieces.front() && !join.startOutput(density))
            return false;
        if (!join.placePiece(piece))
            return false;
    }
    OutputFile file(output);
    join.write(file.stream());
    file.commit();
    return true;
}

} // namespace kestrune::nconvert
