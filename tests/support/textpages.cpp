#include "support/textpages.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <tiffio.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace kestrune::test {

namespace {

constexpr double A4WidthInches = 210 / 25.4;
constexpr double A4HeightInches = 297 / 25.4;
constexpr double MarginInches = 20 / 25.4;
constexpr int PointSize = 11;
constexpr double CornerInsetInches = 0.2;
constexpr double ColumnGapInches = 0.5;

// The pages' font at dpi: Liberation Serif, PointSize points.
QFont textFont(int dpi)
{
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(PointSize * dpi / 72);
    return font;
}

// Adds the words the laid-out document holds, at (left, top) on a page of dpi, to words.
void collectWords(const QTextDocument &document, double left, double top, int dpi, QList<SetWordBox> &words)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        const QPointF origin = layout->position() + QPointF(left, top);
        const QString text = block.text();
        for (int l = 0; l < layout->lineCount(); ++l) {
            const QTextLine line = layout->lineAt(l);
            const int end = line.textStart() + line.textLength();
            for (int start = line.textStart(); start < end;) {
                while (start < end && text.at(start).isSpace())
                    ++start;
                int stop = start;
                while (stop < end && !text.at(stop).isSpace())
                    ++stop;
                if (stop > start) {
                    const double x1 = origin.x() + line.cursorToX(start);
                    const double x2 = origin.x() + line.cursorToX(stop);
                    const QRectF box(x1 / dpi, (origin.y() + line.y()) / dpi, (x2 - x1) / dpi, line.height() / dpi);
                    words.append({text.mid(start, stop - start), box});
                }
                start = stop;
            }
        }
    }
}

// The page set in gray at dpi x dpi, black text on white, edges smoothed as a scanner sees them:
// its columns side by side between the margins. The words set are added to words when given.
QImage setPage(const QStringList &columns, int dpi, QList<SetWordBox> *words = nullptr)
{
    QImage page(int(A4WidthInches * dpi), int(A4HeightInches * dpi), QImage::Format_Grayscale8);
    page.fill(Qt::white);
    page.setDotsPerMeterX(int(dpi / 0.0254));
    page.setDotsPerMeterY(int(dpi / 0.0254));
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double margin = MarginInches * dpi;
    const double gap = columns.size() > 1 ? ColumnGapInches * dpi : 0;
    const double columnWidth = (page.width() - 2 * margin - gap * double(columns.size() - 1)) / double(columns.size());
    for (qsizetype c = 0; c < columns.size(); ++c) {
        QTextDocument document;
        document.setDefaultFont(textFont(dpi));
        document.setDocumentMargin(0);
        document.setTextWidth(columnWidth);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        document.setDefaultTextOption(option);
        QString paragraphs;
        for (const QString &paragraph : columns.at(c).split(QLatin1Char('\n')))
            paragraphs += QStringLiteral("<p style=\"margin-bottom:%1px\">%2</p>").arg(PointSize * dpi / 72).arg(paragraph.toHtmlEscaped());
        document.setHtml(paragraphs);
        const double left = margin + double(c) * (columnWidth + gap);
        painter.save();
        painter.translate(left, margin);
        document.drawContents(&painter);
        painter.restore();
        if (words)
            collectWords(document, left, margin, dpi, *words);
    }
    return page;
}

// One row of 1-bit min-is-white pixels (a set bit is black) from gray values, dark below half.
void packRow(const std::vector<int> &gray, std::vector<std::uint8_t> &row)
{
    std::fill(row.begin(), row.end(), 0);
    for (std::size_t x = 0; x < gray.size(); ++x) {
        if (gray[x] < 128)
            row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
}

// Writes `count` pages, each set at dpiX by setPageAt(index), as writeTextPages stores them.
QString writeSetPages(const QString &path, int count, const std::function<QImage(int)> &setPageAt, int dpiX, int dpiY)
{
    std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(TIFFOpen(QFile::encodeName(path).constData(), "w"), &TIFFClose);
    if (!tiff)
        return QStringLiteral("cannot create ") + path;
    for (int index = 0; index < count; ++index) {
        const QImage set = setPageAt(index);
        const int width = set.width();
        const int height = int(A4HeightInches * dpiY);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(1));
        TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX4));
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(height));
        TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, float(dpiX));
        TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, float(dpiY));
        TIFFSetField(tiff.get(), TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        std::vector<int> gray(std::size_t(width), 0);
        std::vector<std::uint8_t> row(std::size_t(width + 7) / 8);
        // Each stored row is the average of the set rows it covers, as a scanner's sensor sees them.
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
            packRow(gray, row);
            if (TIFFWriteScanline(tiff.get(), row.data(), uint32_t(y), 0) < 0)
                return QStringLiteral("cannot write ") + path;
        }
        if (!TIFFWriteDirectory(tiff.get()))
            return QStringLiteral("cannot write ") + path;
    }
    return {};
}

} // namespace

QString writeTextPages(const QString &path, const QStringList &pages, int dpiX, int dpiY)
{
    return writeSetPages(path, int(pages.size()), [&](int index) { return setPage({pages.at(index)}, dpiX); }, dpiX, dpiY);
}

QString writeColumnPages(const QString &path, const QList<QStringList> &pages, int dpiX, int dpiY,
                         QList<QList<SetWordBox>> *words)
{
    return writeSetPages(
        path, int(pages.size()),
        [&](int index) {
            if (!words)
                return setPage(pages.at(index), dpiX);
            QList<SetWordBox> set;
            const QImage page = setPage(pages.at(index), dpiX, &set);
            words->append(set);
            return page;
        },
        dpiX, dpiY);
}

QString writeCornerWordsPage(const QString &path, const QStringList &corners, const QString &middle, int dpiX, int dpiY)
{
    return writeSetPages(
        path, 1,
        [&](int) {
            QImage page = setPage({middle}, dpiX);
            QPainter painter(&page);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(textFont(dpiX));
            const double inset = CornerInsetInches * dpiX;
            const QRectF inside = QRectF(page.rect()).adjusted(inset, inset, -inset, -inset);
            const Qt::Alignment places[] = {Qt::AlignTop | Qt::AlignLeft, Qt::AlignTop | Qt::AlignRight,
                                            Qt::AlignBottom | Qt::AlignLeft, Qt::AlignBottom | Qt::AlignRight};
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
    QRandomGenerator random(quint32(seed) * 2654435761u + 1);
    QStringList paragraphs;
    for (int p = 0; p < 6; ++p) {
        QStringList paragraph;
        for (int s = 0; s < 5; ++s)
            paragraph << sentences.at(int(random.bounded(qint64(sentences.size()))));
        paragraphs << paragraph.join(QLatin1Char(' '));
    }
    return paragraphs.join(QLatin1Char('\n'));
}

QString normalisedText(const QString &text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return QString(text).replace(space, QStringLiteral(" ")).trimmed();
}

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
        std::swap(previous, current);
    }
    return double(previous.back()) / double(b.size());
}

double characterErrorRate(const QString &text, const QString &reference)
{
    const QString a = normalisedText(text);
    const QString b = normalisedText(reference);
    if (b.isEmpty())
        return a.isEmpty() ? 0 : 1;
    std::vector<int> previous(std::size_t(b.size() + 1));
    std::vector<int> current(previous.size());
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
