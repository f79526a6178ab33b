/*
 * Makes scanned-looking TIFF pages for recogniser tests and scores recognised text against what
 * was set. Text is laid out with QTextDocument in Liberation Serif on a white A4 gray page at the
 * horizontal dpi. Rows are then averaged down or up to the vertical dpi and stored either as 1-bit
 * G4 or as 8-bit gray with paper tone, shading, noise and, for bilevel pages, specks.
 * writeTextPages and writeCornerWordsPage store through writeSetPages, while writeScanPage stores
 * one page from a ScanLook. The sample texts and realScanKinds are fixed by their seed, and the
 * two scorers compare texts after collapsing whitespace.
 */
#include "support/textpages.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextOption>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kestrune::test {

namespace {

constexpr double A4WidthInches = 210 / 25.4;
constexpr double A4HeightInches = 297 / 25.4;
// A 20 mm margin on every side.
constexpr double MarginInches = 20 / 25.4;
constexpr int PointSize = 11;
// A 0.2-inch inset, 60 pixels at 300 dpi.
constexpr double CornerInsetInches = 0.2;

// The pages' font at dpi: Liberation Serif, PointSize points.
QFont textFont(int dpi)
{
    QFont font(QStringLiteral("Liberation Serif"));
    // Integer arithmetic truncates: 11 points at 300 dpi gives 3300 / 72 = 45 pixels.
    font.setPixelSize(PointSize * dpi / 72);
    return font;
}

// The page set in gray at dpi x dpi, black text on white, edges smoothed as a scanner sees them.
QImage setPage(const QString &text, int dpi)
{
    // A4 at 300 dpi is 2480 by 3507 pixels after truncation.
    QImage page(int(A4WidthInches * dpi), int(A4HeightInches * dpi), QImage::Format_Grayscale8);
    page.fill(Qt::white);
    // Dots per metre from dots per inch: 300 dpi gives 11811.
    page.setDotsPerMeterX(int(dpi / 0.0254));
    page.setDotsPerMeterY(int(dpi / 0.0254));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QTextDocument document;
    document.setDefaultFont(textFont(dpi));
    // With no document margin, the painter's translation by margin is the only offset of the text.
    document.setDocumentMargin(0);
    const double margin = MarginInches * dpi;
    document.setTextWidth(page.width() - 2 * margin);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    QString paragraphs;
    // Each line is a paragraph, escaped so that characters such as < and & print as themselves,
    // with a bottom gap of one text height.
    for (const QString &paragraph : text.split(QLatin1Char('\n')))
        paragraphs += QStringLiteral("<p style=\"margin-bottom:%1px\">%2</p>").arg(PointSize * dpi / 72).arg(paragraph.toHtmlEscaped());
    document.setHtml(paragraphs);
    painter.translate(margin, margin);
    document.drawContents(&painter);
    return page;
}

// One row of 1-bit min-is-white pixels (a set bit is black) from gray values, dark below half.
void packRow(const std::vector<int> &gray, std::vector<std::uint8_t> &row)
{
    // The row is cleared first because only dark pixels set bits; pixel 0 is the high bit, so a
    // dark pixel at x = 10 sets 0x20 in row[1].
    std::fill(row.begin(), row.end(), 0);
    for (std::size_t x = 0; x < gray.size(); ++x) {
        if (gray[x] < 128)
            row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
}

// Writes `count` pages, each set at dpiX by setPageAt(index), as writeTextPages stores them.
QString writeSetPages(const QString &path, int count, const std::function<QImage(int)> &setPageAt, int dpiX, int dpiY)
{
    // TIFFClose runs on every return, including the early error returns.
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(QFile::encodeName(path).constData(), "w"), &TIFFClose);
    if (!tiff)
        return QStringLiteral("cannot create ") + path;
    for (int index = 0; index < count; ++index) {
        const QImage set = setPageAt(index);
        const int width = set.width();
        // Width stays that of the page set at dpiX while height follows dpiY: at 204 by 98 dpi the
        // set page has 2385 rows and the stored page 1145.
        const int height = int(A4HeightInches * dpiY);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
        // A whole page is one strip.
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(height));
        TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, float(dpiX));
        TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, float(dpiY));
        // Marks each directory as one page of a multi-page file.
        TIFFSetField(tiff.get(), TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        std::vector<int> gray(std::size_t(width), 0);
        std::vector<std::uint8_t> row(std::size_t(width + 7) / 8);
        // Each stored row is the average of the set rows it covers, as a scanner's sensor sees them.
        const double step = double(set.height()) / height;
        for (int y = 0; y < height; ++y) {
            const int first = int(y * step);
            // Each stored row takes at least one set row and none past the last: with step 2385 /
            // 1145 ≈ 2.08, row 0 averages set rows 0 and 1.
            const int last = std::clamp(int((y + 1) * step), first + 1, set.height());
            std::fill(gray.begin(), gray.end(), 0);
            for (int source = first; source < last; ++source) {
                const uchar *line = set.constScanLine(source);
                for (int x = 0; x < width; ++x)
                    gray[std::size_t(x)] += line[x];
            }
            for (int &value : gray)
                value /= last - first;
            packRow(gray, row);
            if (TIFFWriteScanline(tiff.get(), row.data(), uint32_t(y), 0) < 0)
                return QStringLiteral("cannot write ") + path;
        }
        // Ends the page's directory; the next pass sets the fields of a new one.
        if (!TIFFWriteDirectory(tiff.get()))
            return QStringLiteral("cannot write ") + path;
    }
    return {};
}

// A paragraph with tabs is a table row, its cells between them.
bool isTableRow(const QString &paragraph)
{
    return paragraph.contains(QLatin1Char('\t'));
}

// The HTML for paragraphs as writeScanPage sets them: consecutive table rows make one table.
QString scanHtml(const QStringList &paragraphs, int pixelSize)
{
    QString html;
    bool inTable = false;
    for (const QString &paragraph : paragraphs) {
        // A table opens at the first tab row and closes at the next plain paragraph or at the end.
        if (isTableRow(paragraph) != inTable) {
            html += inTable ? QStringLiteral("</table>")
                            : QStringLiteral("<table cellspacing=\"0\" cellpadding=\"%1\" style=\"margin-bottom:%2px\">")
                                  .arg(pixelSize / 3)
                                  .arg(pixelSize);
            inTable = !inTable;
        }
        if (inTable) {
            html += QStringLiteral("<tr>");
            for (const QString &cell : paragraph.split(QLatin1Char('\t')))
                html += QStringLiteral("<td style=\"padding-right:%1px\">%2</td>").arg(pixelSize / 4).arg(cell.toHtmlEscaped());
            html += QStringLiteral("</tr>");
        } else {
            html += QStringLiteral("<p style=\"margin-bottom:%1px\">%2</p>").arg(pixelSize).arg(paragraph.toHtmlEscaped());
        }
    }
    if (inTable)
        html += QStringLiteral("</table>");
    return html;
}

// The paragraphs split into `columns` runs of about the same length, in reading order.
QList<QStringList> fillColumns(const QStringList &paragraphs, int columns)
{
    qsizetype total = 0;
    for (const QString &paragraph : paragraphs)
        total += paragraph.size();
    QList<QStringList> filled(columns);
    qsizetype placed = 0;
    for (const QString &paragraph : paragraphs) {
        // A paragraph's column follows the share of characters before it: three 100-character
        // paragraphs in two columns place at 0, 100 and 200 of 300, going to columns 0, 0 and 1.
        // Paragraphs are never split, and max keeps an all-empty text from dividing by zero.
        const int column = std::min<int>(columns - 1, int(placed * columns / std::max<qsizetype>(1, total)));
        filled[column] << paragraph;
        placed += paragraph.size();
    }
    return filled;
}

// The page set upright in gray at dpi x dpi, black on white, then turned by skewDegrees.
QImage setScanPage(const QString &text, const ScanLook &look)
{
    // The page is set at dpiX in both directions; dpiY is applied only when rows are stored.
    const int dpi = look.dpiX;
    QImage page(int(A4WidthInches * dpi), int(A4HeightInches * dpi), QImage::Format_Grayscale8);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Rounded and kept at one pixel or more: 8 points at 200 dpi gives 22 pixels.
        const int pixelSize = std::max(1, int(std::lround(look.pointSize * dpi / 72)));
        QFont font(QStringLiteral("Liberation Serif"));
        font.setPixelSize(pixelSize);
        const double margin = MarginInches * dpi;
        const double gap = 0.3 * dpi;
        const int columns = std::max(1, look.columns);
        // At 200 dpi with two columns: (1653 − 2 × 157.5 − 60) / 2 ≈ 639 pixels each.
        const double columnWidth = (page.width() - 2 * margin - gap * (columns - 1)) / columns;
        const QList<QStringList> filled = fillColumns(text.split(QLatin1Char('\n')), columns);
        for (int column = 0; column < columns; ++column) {
            QTextDocument document;
            document.setDefaultFont(font);
            document.setDocumentMargin(0);
            document.setTextWidth(columnWidth);
            document.setHtml(scanHtml(filled.at(column), pixelSize));
            painter.save();
            painter.translate(margin + column * (columnWidth + gap), margin);
            document.drawContents(&painter);
            painter.restore();
        }
    }
    if (look.skewDegrees == 0)
        return page;
    // Turned about the page's centre onto white, so uncovered corners stay white and text pushed
    // past the edges is cut off.
    QImage turned(page.size(), QImage::Format_Grayscale8);
    turned.fill(Qt::white);
    QPainter painter(&turned);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(page.width() / 2.0, page.height() / 2.0);
    painter.rotate(look.skewDegrees);
    painter.drawImage(QPointF(-page.width() / 2.0, -page.height() / 2.0), page);
    return turned;
}

// A normally distributed value of mean 0 and deviation 1 (Box-Muller).
double normal(QRandomGenerator &random)
{
    // u is kept above zero so log(u) stays finite.
    const double u = std::max(1e-12, random.generateDouble());
    const double v = random.generateDouble();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * M_PI * v);
}

} // namespace

QString writeScanPage(const QString &path, const QString &text, const ScanLook &look)
{
    const QImage set = setScanPage(text, look);
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(QFile::encodeName(path).constData(), "w"), &TIFFClose);
    if (!tiff)
        return QStringLiteral("cannot create ") + path;
    const int width = set.width();
    // As in writeSetPages, width keeps the set page's dpiX and height follows dpiY.
    const int height = int(A4HeightInches * look.dpiY);
    // JPEG applies only to gray pages with a quality above zero; other gray pages use Deflate.
    const bool jpeg = !look.bilevel && look.jpegQuality > 0;
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(look.bilevel ? 1 : 8));
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    // Bilevel rows use min-is-white to match packRow, where a set bit is black; gray rows use
    // min-is-black, where 0 is black.
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, uint16_t(look.bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION,
                 uint16_t(look.bilevel ? COMPRESSION_CCITTFAX4 : jpeg ? COMPRESSION_JPEG : COMPRESSION_ADOBE_DEFLATE));
    if (jpeg)
        TIFFSetField(tiff.get(), TIFFTAG_JPEGQUALITY, look.jpegQuality);
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(look.bilevel ? height : 16));
    TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
    TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, float(look.dpiX));
    TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, float(look.dpiY));
    // One seed gives the same specks and noise on every run.
    QRandomGenerator random(look.seed);
    // Specks fall on the stored rows: where each row has one, and how large it is.
    std::vector<std::vector<std::pair<int, int>>> specks(static_cast<std::size_t>(height));
    if (look.bilevel) {
        // speckles counts specks per thousand pixels: 1.5 on a 1686 by 1145 fax page gives 2895
        // specks, each 1 to 3 pixels across.
        const auto count = std::int64_t(look.speckles / 1000 * double(width) * height);
        for (std::int64_t i = 0; i < count; ++i) {
            const int y = int(random.bounded(height));
            specks[std::size_t(y)].emplace_back(int(random.bounded(width)), 1 + int(random.bounded(3)));
        }
    }
    std::vector<int> gray(std::size_t(width), 0);
    std::vector<std::uint8_t> row(look.bilevel ? std::size_t(width + 7) / 8 : std::size_t(width));
    const double step = double(set.height()) / height;
    for (int y = 0; y < height; ++y) {
        const int first = int(y * step);
        const int last = std::clamp(int((y + 1) * step), first + 1, set.height());
        std::fill(gray.begin(), gray.end(), 0);
        for (int source = first; source < last; ++source) {
            const uchar *line = set.constScanLine(source);
            for (int x = 0; x < width; ++x)
                gray[std::size_t(x)] += line[x];
        }
        for (int &value : gray)
            value /= last - first;
        if (look.bilevel) {
            // A speck of size n covers n pixels of this row and, past 1, the rows below it too.
            for (int above = std::max(0, y - 2); above <= y; ++above) {
                for (const auto &[x, size] : specks[std::size_t(above)]) {
                    if (y - above < size) {
                        for (int dx = 0; dx < size && x + dx < width; ++dx)
                            gray[std::size_t(x + dx)] = 0;
                    }
                }
            }
            packRow(gray, row);
        } else {
            for (int x = 0; x < width; ++x) {
                // The paper darkens toward the bottom right: with paperGray 236 and shading 100 it
                // is 236 at the top left, 186 at the centre and 136 at the bottom right.
                const double paper = look.paperGray - look.shading * (double(x) / width + double(y) / height) / 2;
                // White maps to paper and black to ink, linearly between: set gray 128 with paper
                // 236 and ink 45 gives 45 + 191 × 128 / 255 ≈ 140.9, before noise with a deviation
                // of look.noise is added.
                const double value = look.inkGray + (paper - look.inkGray) * gray[std::size_t(x)] / 255.0
                    + look.noise * normal(random);
                row[std::size_t(x)] = std::uint8_t(std::clamp(int(std::lround(value)), 0, 255));
            }
        }
        if (TIFFWriteScanline(tiff.get(), row.data(), uint32_t(y), 0) < 0)
            return QStringLiteral("cannot write ") + path;
    }
    if (!TIFFWriteDirectory(tiff.get()))
        return QStringLiteral("cannot write ") + path;
    return {};
}

QString scanPageReference(const QString &text)
{
    // Tabs become spaces, so a table's cells read as words on one line.
    return QString(text).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

QString writeTextPages(const QString &path, const QStringList &pages, int dpiX, int dpiY)
{
    // One stored page for each string in pages.
    return writeSetPages(path, int(pages.size()), [&](int index) { return setPage(pages.at(index), dpiX); }, dpiX, dpiY);
}

QString writeCornerWordsPage(const QString &path, const QStringList &corners, const QString &middle, int dpiX, int dpiY)
{
    return writeSetPages(
        path, 1,
        [&](int) {
            QImage page = setPage(middle, dpiX);
            QPainter painter(&page);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(textFont(dpiX));
            const double inset = CornerInsetInches * dpiX;
            const QRectF inside = QRectF(page.rect()).adjusted(inset, inset, -inset, -inset);
            const Qt::Alignment places[] = {Qt::AlignTop | Qt::AlignLeft, Qt::AlignTop | Qt::AlignRight,
                                            Qt::AlignBottom | Qt::AlignLeft, Qt::AlignBottom | Qt::AlignRight};
            // Up to four corner words in the order top left, top right, bottom left, bottom right;
            // further ones are left out.
            for (qsizetype i = 0; i < std::min<qsizetype>(corners.size(), 4); ++i)
                painter.drawText(inside, int(places[i]), corners.at(i));
            return page;
        },
        dpiX, dpiY);
}

QString samplePageText(int seed)
{
    static const QStringList sentences{
        QStringLiteral("The committee met on a wet Tuesday morning to settle the question of the harbour wall."),
        QStringLiteral("Nobody could remember who had first suggested moving the market to the square by the church."),
        QStringLiteral("A letter from the county office arrived late, and it raised more questions than it answered."),
        QStringLiteral("Several members asked whether the budget for the coming year would cover the repairs."),
        QStringLiteral("The treasurer explained that the figures were provisional and would be checked again in spring."),
        QStringLiteral("Outside, the fishing boats waited for the tide while gulls argued over the nets."),
        QStringLiteral("Mrs. Hallworth proposed that the minutes be read aloud before any vote was taken."),
        QStringLiteral("Her motion was carried by seven votes to two, with one member abstaining."),
        QStringLiteral("The reading took almost an hour, since the previous meeting had been unusually long."),
        QStringLiteral("When it was finished, the chairman thanked everyone for their patience and called a short break."),
        QStringLiteral("Tea was served in the back room, where the old maps of the parish still hung on the walls."),
        QStringLiteral("One of them showed the harbour as it had been two hundred years ago, before the new quay."),
        QStringLiteral("Comparing the two, the members agreed that the sea had taken a good deal of the shore."),
        QStringLiteral("After the break, the engineer presented three plans, each with its own cost and risk."),
        QStringLiteral("The first would raise the wall by a metre; the second would add a row of heavy stones."),
        QStringLiteral("The third, and cheapest, would simply repair the cracks and wait for better times."),
        QStringLiteral("A long discussion followed, in which almost every member spoke at least twice."),
        QStringLiteral("In the end the second plan was chosen, subject to approval by the county engineer."),
        QStringLiteral("The secretary promised to write to the county office before the end of the month."),
        QStringLiteral("The meeting closed at half past twelve, and the members walked home along the sea front."),
    };
    // The same seed gives the same text each time.
    QRandomGenerator random(quint32(seed) * 2654435761u + 1);
    QStringList paragraphs;
    // Six paragraphs of five sentences each, drawn with replacement, so a sentence can repeat.
    for (int p = 0; p < 6; ++p) {
        QStringList paragraph;
        for (int s = 0; s < 5; ++s)
            paragraph << sentences.at(int(random.bounded(qint64(sentences.size()))));
        paragraphs << paragraph.join(QLatin1Char(' '));
    }
    return paragraphs.join(QLatin1Char('\n'));
}

QString sampleTableText(int seed)
{
    static const QStringList items{QStringLiteral("Harbour wall"), QStringLiteral("Quay stones"), QStringLiteral("Market square"),
                                   QStringLiteral("Church roof"), QStringLiteral("Fishing nets"), QStringLiteral("Parish maps"),
                                   QStringLiteral("County office"), QStringLiteral("Sea front")};
    QRandomGenerator random(quint32(seed) * 2246822519u + 7);
    // A header row and six item rows, cells split by tabs; cents are zero-padded, as in "Quay
    // stones\t12\t345.07\t9 March".
    QStringList rows{QStringLiteral("Item\tQuantity\tPrice\tDate")};
    for (int i = 0; i < 6; ++i) {
        rows << QStringLiteral("%1\t%2\t%3.%4\t%5 March")
                    .arg(items.at(int(random.bounded(qint64(items.size())))))
                    .arg(1 + random.bounded(40))
                    .arg(10 + random.bounded(900))
                    .arg(random.bounded(100), 2, 10, QLatin1Char('0'))
                    .arg(1 + random.bounded(28));
    }
    return rows.join(QLatin1Char('\n'));
}

QList<ScanKind> realScanKinds(int seed)
{
    const QString prose = samplePageText(seed);
    // Noise and specks use seed + 1, apart from the seed of the text.
    const quint32 noiseSeed = quint32(seed) + 1;
    QList<ScanKind> kinds;
    ScanLook look;
    look.seed = noiseSeed;
    look.dpiX = look.dpiY = 150;
    look.jpegQuality = 35;
    look.paperGray = 236;
    look.inkGray = 45;
    look.shading = 100;
    look.noise = 7;
    // Each append copies look as it stands, so later kinds keep earlier settings unless they reset
    // them; the 8 pt kind keeps quality 50 from the two-column kind.
    kinds.append({QStringLiteral("gray 150 dpi, JPEG"), look, prose});
    look.dpiX = look.dpiY = 200;
    look.columns = 2;
    look.skewDegrees = 2;
    look.jpegQuality = 50;
    kinds.append({QStringLiteral("two columns, 2 degree skew, gray 200 dpi"), look, prose});
    look.columns = 1;
    look.skewDegrees = 0;
    look.pointSize = 8;
    look.inkGray = 60;
    // Smaller print gets twice the text, the second half from seed + 100.
    kinds.append({QStringLiteral("8 pt print, gray 200 dpi"), look, prose + QLatin1Char('\n') + samplePageText(seed + 100)});
    ScanLook table;
    table.seed = noiseSeed;
    table.bilevel = true;
    // Apart from its seed and bilevel, the table uses ScanLook's defaults.
    kinds.append({QStringLiteral("table, 300 dpi"), table, sampleTableText(seed)});

    ScanLook fax;
    fax.seed = noiseSeed;
    fax.bilevel = true;
    fax.dpiX = 204;
    fax.dpiY = 98;
    kinds.append({QStringLiteral("fax, clean"), fax, prose});
    // The fax kinds also build on each other: speckles go back to 0 for the 9 pt kind, which
    // changes only the point size, and the last kind returns to 11 pt.
    fax.speckles = 1.5;
    kinds.append({QStringLiteral("fax, speckled"), fax, prose});
    fax.speckles = 0;
    fax.pointSize = 9;
    kinds.append({QStringLiteral("fax, 9 pt serif"), fax, prose});
    fax.pointSize = 11;
    fax.speckles = 5;
    fax.skewDegrees = 1;
    kinds.append({QStringLiteral("fax, heavy speckle and 1 degree skew"), fax, prose});
    return kinds;
}

QString normalisedText(const QString &text)
{
    // Any run of whitespace, including newlines and tabs, becomes one space, and the ends are
    // trimmed.
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(text).replace(space, QStringLiteral(" ")).trimmed();
}

// The longest common subsequence over the reference's length, computed with two rows: text "abc"
// against reference "abxc" shares 3 of 4 characters and gives 0.75. Extra characters in text do
// not lower the score, and an empty reference gives 1.
double charactersFoundInOrder(const QString &text, const QString &reference)
{
    const QString a = normalisedText(text);
    const QString b = normalisedText(reference);
    if (b.isEmpty())
        return 1;
    std::vector<int> previous(std::size_t(b.size() + 1), 0);
    std::vector<int> current(previous.size(), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            current[std::size_t(j)] = a.at(i - 1) == b.at(j - 1)
                ? previous[std::size_t(j - 1)] + 1
                : std::max(previous[std::size_t(j)], current[std::size_t(j - 1)]);
        }
        // After the swap, previous holds the row just finished; when text is empty it stays all
        // zeros and the score is 0.
        std::swap(previous, current);
    }
    return double(previous.back()) / double(b.size());
}

// Edit distance over the reference's length: "abc" against "abxc" needs one insertion and gives
// 0.25. The rate can exceed 1 when text is much longer than the reference. An empty reference
// gives 0 for empty text and 1 otherwise.
double characterErrorRate(const QString &text, const QString &reference)
{
    const QString a = normalisedText(text);
    const QString b = normalisedText(reference);
    if (b.isEmpty())
        return a.isEmpty() ? 0 : 1;
    std::vector<int> previous(std::size_t(b.size() + 1));
    std::vector<int> current(previous.size());
    // Row 0 holds the cost of building each reference prefix from nothing, and current[0] = i the
    // cost of deleting i text characters.
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[std::size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int substitution = previous[std::size_t(j - 1)] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            current[std::size_t(j)] =
                std::min({substitution, previous[std::size_t(j)] + 1, current[std::size_t(j - 1)] + 1});
        }
        std::swap(previous, current);
    }
    return double(previous.back()) / double(b.size());
}

} // namespace kestrune::test
