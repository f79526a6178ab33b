/*
 * Reads back what a conversion produced and measures it. underPages walks a .docx body into one
 * record per page: the picture's box and description, and the words of its text boxes. pdfWords
 * turns pdftotext -bbox output into word boxes per page. wordsFoundInPlace maps the inch boxes of
 * words set on an A4 scan into the picture's rectangle and matches them against those PDF words.
 * renderPages and meanDifference rasterise a PDF with pdftoppm and compare gray pages. Both tools
 * are started by name, and on failure each writes to error and returns an empty list.
 */
#include "support/placementchecks.h"

#include "support/zipmember.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace kestrune::test {

namespace {

const QString WordNs = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString CompatibilityNs = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");
// Office Open XML lengths are in EMUs, 12700 to a point, so a posOffset of 635000 becomes 50
// points.
constexpr double PointsPerEmu = 1.0 / 12700;
// The A4 sheet in inches (about 8.27 by 11.69), the unit of the set word boxes that
// wordsFoundInPlace scales.
constexpr double A4WidthInches = 210 / 25.4;
constexpr double A4HeightInches = 297 / 25.4;

} // namespace

QList<UnderPage> underPages(const QString &document)
{
    // Starts with one page, and each page break appends another, so the result has one more page
    // than breaks and is never empty.
    QList<UnderPage> pages(1);
    QXmlStreamReader xml(zipMember(document, "word/document.xml"));
    // The depth at which an mc:Fallback opened, 0 when not inside one; everything under it is
    // skipped, so text that also appears in its fallback copy is counted once.
    int fallbackDepth = 0;
    // The number of open elements, kept by hand: readElementText consumes the end tag, so the
    // branches that call it decrement depth themselves.
    int depth = 0;
    QPointF offset;
    int axis = 0; // 1 while in positionH, 2 in positionV
    bool inAnchor = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Skipping ends at the end tag of the Fallback itself, the one closing at the depth it
            // opened at, which is checked before depth drops.
            if (fallbackDepth == depth)
                fallbackDepth = 0;
            --depth;
            if (xml.name() == QLatin1String("anchor"))
                inAnchor = false;
            if (xml.name() == QLatin1String("positionH") || xml.name() == QLatin1String("positionV"))
                axis = 0;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        // Inside a Fallback only depth is tracked, so nested anchors, texts and breaks leave the
        // pages untouched.
        if (fallbackDepth > 0)
            continue;
        const auto name = xml.name();
        // Matched by namespace as well as name, so only the markup-compatibility Fallback starts a
        // skip.
        if (xml.namespaceUri() == CompatibilityNs && name == QLatin1String("Fallback")) {
            fallbackDepth = depth;
        } else if (name == QLatin1String("anchor")) {
            inAnchor = true;
        } else if (name == QLatin1String("positionH")) {
            axis = 1;
        } else if (name == QLatin1String("positionV")) {
            axis = 2;
        } else if (name == QLatin1String("posOffset") && inAnchor) {
            // Goes to x under positionH and to y otherwise; readElementText consumes the end tag,
            // so no EndElement arrives and depth is lowered here instead.
            const double value = xml.readElementText().toDouble() * PointsPerEmu;
            --depth;
            (axis == 1 ? offset.rx() : offset.ry()) = value;
        } else if (name == QLatin1String("extent") && inAnchor && pages.last().picture.box.isNull()) {
            // The picture's anchor comes first on its page, before its text boxes.
            pages.last().picture.box = QRectF(offset, QSizeF(xml.attributes().value("cx").toDouble() * PointsPerEmu,
                                                             xml.attributes().value("cy").toDouble() * PointsPerEmu));
        } else if (name == QLatin1String("docPr") && !xml.attributes().value("descr").isEmpty()) {
            // Any docPr on the page with a non-empty descr sets the description, so a later one
            // replaces an earlier one.
            pages.last().picture.description = xml.attributes().value("descr").toString();
        } else if (xml.namespaceUri() == WordNs && name == QLatin1String("t")) {
            const QString text = xml.readElementText();
            --depth;
            if (!text.trimmed().isEmpty())
                pages.last().words << text;
        } else if (name == QLatin1String("br") && xml.attributes().value(WordNs, "type") == QLatin1String("page")) {
            // A w:br with w:type="page" starts a new page; the attribute is looked up in the
            // WordprocessingML namespace.
            pages.append(UnderPage());
        }
    }
    return pages;
}

QList<QList<PdfWord>> pdfWords(const QString &pdf, QString *error)
{
    QProcess process;
    // With "-" as the output file, pdftotext writes its HTML with a box for each word to standard
    // output.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // A run over 120 seconds or a non-zero exit writes to error without a null check, so callers
    // pass a valid pointer.
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        *error = QStringLiteral("pdftotext -bbox failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    QList<QList<PdfWord>> pages;
    // Each line holding "<page " opens a new page; word lines before the first page are dropped.
    static const QRegularExpression page(QStringLiteral("<page "));
    // Expects the four coordinates in this order and the whole word element on one line, as
    // pdftotext writes it.
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.contains(page))
            pages.append(QList<PdfWord>());
        const QRegularExpressionMatch match = word.match(line);
        if (match.hasMatch() && !pages.isEmpty()) {
            const double x1 = match.captured(1).toDouble(), y1 = match.captured(2).toDouble();
            const double x2 = match.captured(3).toDouble(), y2 = match.captured(4).toDouble();
            QString text = match.captured(5);
            // Only &amp; and &quot; are turned back into characters.
            text.replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
            pages.last().append({text, QRectF(QPointF(x1, y1), QPointF(x2, y2))});
        }
    }
    return pages;
}

WordsFound wordsFoundInPlace(const QList<SetWordBox> &set, const QList<PdfWord> &found, const QRectF &picture)
{
    WordsFound result;
    result.set = int(set.size());
    QList<bool> used(found.size(), false);
    // Points per inch of the page as the picture shows it; a 595-point-wide picture gives 595 /
    // 8.27 ≈ 72, so a word set 1 inch from the left is looked for 72 points right of the picture's
    // left edge.
    const double scaleX = picture.width() / A4WidthInches;
    const double scaleY = picture.height() / A4HeightInches;
    for (const SetWordBox &word : set) {
        const QRectF expected(picture.left() + word.box.left() * scaleX, picture.top() + word.box.top() * scaleY,
                              word.box.width() * scaleX, word.box.height() * scaleY);
        // The expected word's height serves as the allowance both for its left edge and for its
        // line; a word 0.15 inches tall in an 842-point-high picture gets about 10.8 points.
        const double tolerance = expected.height();
        // Ignores x and earlier matches, so one PDF word can count toward anywhere for several set
        // words with the same text.
        const auto onItsLine = [&](const PdfWord &pdfWord) {
            return pdfWord.text == word.text && std::abs(pdfWord.box.center().y() - expected.center().y()) <= tolerance;
        };
        if (std::any_of(found.begin(), found.end(), onItsLine))
            ++result.anywhere;
        // Takes the first unused PDF word with the same text, its left edge and vertical centre
        // both within tolerance; marking it used stops a repeated word such as "the" from claiming
        // it twice.
        qsizetype match = -1;
        for (qsizetype i = 0; i < found.size() && match < 0; ++i) {
            if (!used[i] && found[i].text == word.text && std::abs(found[i].box.left() - expected.left()) <= tolerance
                && std::abs(found[i].box.center().y() - expected.center().y()) <= tolerance)
                match = i;
        }
        if (match >= 0) {
            used[match] = true;
            ++result.inPlace;
        } else if (result.missed.size() < 10) {
            result.missed << QStringLiteral("%1 at %2,%3").arg(word.text).arg(expected.left(), 0, 'f', 1).arg(expected.top(), 0, 'f', 1);
        }
    }
    return result;
}

QList<QImage> renderPages(const QString &pdf, const QString &folder, QString *error)
{
    const QString prefix = folder + QStringLiteral("/page");
    QProcess process;
    // Renders at 100 dpi in gray; pdftoppm writes one PGM file per page, named from prefix.
    process.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-gray"), pdf, prefix});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        *error = QStringLiteral("pdftoppm failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return {};
    }
    QList<QImage> pages;
    // The page order is the name order of the matching files in folder.
    const QStringList files = QDir(folder).entryList({QStringLiteral("page*.pgm")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        pages << QImage(folder + u'/' + file).convertToFormat(QImage::Format_Grayscale8);
    return pages;
}

double meanDifference(const QImage &a, const QImage &b)
{
    // Pictures of different sizes score 255, the largest possible mean, so they count as wholly
    // different.
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    // Reads one byte per pixel, as Grayscale8 holds it; pixels (0, 255) against (10, 255) sum to
    // 10 and give a mean of 5.
    for (int y = 0; y < a.height(); ++y) {
        const uchar *rowA = a.constScanLine(y);
        const uchar *rowB = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(int(rowA[x]) - int(rowB[x]));
    }
    return sum / (double(a.width()) * a.height());
}

} // namespace kestrune::test
