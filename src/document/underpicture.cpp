#include "document/underpicture.h"

#include "document/ooxmlnamespaces.h"
#include "document/wordmetrics.h"

#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace kestrune::ooxml {

namespace {

// z-orders: every text box below every picture. Word's own pictures start near this value.
constexpr qint64 PictureRelativeHeight = 251659264;
constexpr qint64 TextBoxRelativeHeight = 1024;
// Text boxes take ids of their own, above those of the pictures (two per picture) and below 2^31,
// since readers may hold an id in a signed 32-bit number.
constexpr qint64 FirstTextBoxId = qint64(1) << 30;
// The sizes and scales Word allows.
constexpr int SmallestHalfPoints = 2;
constexpr int LargestHalfPoints = 3276;
constexpr int SmallestScale = 1;
constexpr int LargestScale = 600;
// How much wider than its line a line's text box is, besides an em.
constexpr double LineWidthSlack = 0.1;

QString number(qint64 value)
{
    return QString::number(value);
}

QString points(qint64 emu)
{
    return QString::number(double(emu) / EmuPerPoint, 'f', 2) + QStringLiteral("pt");
}

void writeWordValue(QXmlStreamWriter &xml, const QString &element, const QString &value)
{
    xml.writeEmptyElement(WordNs, element);
    xml.writeAttribute(WordNs, QStringLiteral("val"), value);
}

// The run properties of the words: the font at the line's size, with neither spelling nor
// grammar checked (marks would be drawn for words nobody sees), in the page's language so that
// screen readers speak them in it.
void writeRunProperties(QXmlStreamWriter &xml, int halfPoints, const QString &language, const SetWord *word, bool blank)
{
    xml.writeStartElement(WordNs, QStringLiteral("rPr"));
    xml.writeEmptyElement(WordNs, QStringLiteral("rFonts"));
    for (const char *script : {"ascii", "hAnsi", "eastAsia", "cs"})
        xml.writeAttribute(WordNs, QLatin1String(script), QLatin1String(WordFontName));
    xml.writeEmptyElement(WordNs, QStringLiteral("noProof"));
    if (word && blank && word->spacingAfterTwips != 0)
        writeWordValue(xml, QStringLiteral("spacing"), number(word->spacingAfterTwips));
    if (word && !blank && word->scalePercent != 100)
        writeWordValue(xml, QStringLiteral("w"), number(word->scalePercent));
    writeWordValue(xml, QStringLiteral("sz"), number(halfPoints));
    writeWordValue(xml, QStringLiteral("szCs"), number(halfPoints));
    if (!language.isEmpty())
        writeWordValue(xml, QStringLiteral("lang"), language);
    xml.writeEndElement();
}

void writeRun(QXmlStreamWriter &xml, int halfPoints, const QString &language, const SetWord &word, bool blank)
{
    xml.writeStartElement(WordNs, QStringLiteral("r"));
    writeRunProperties(xml, halfPoints, language, &word, blank);
    xml.writeStartElement(WordNs, QStringLiteral("t"));
    if (blank)
        xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    xml.writeCharacters(blank ? QStringLiteral(" ") : word.text);
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace

SetLine setLine(const PageWordLine &line, const PageWords &words, const DocumentItem &picture, const PageSetup &page)
{
    // EMU per pixel of the picture, across and down: a fixed size may stretch it unevenly.
    const double across = double(picture.widthEmu) / std::max(1, words.width);
    const double down = double(picture.heightEmu) / std::max(1, words.height);
    const double originX = double(page.marginTwips) * EmuPerTwip;
    const double originY = double(page.marginTwips) * EmuPerTwip;

    SetLine set;
    const double textHeight = std::max(1, line.height) * down;
    set.halfPoints = std::clamp(int(std::lround(2 * textHeight / WordFontTextHeightEm / EmuPerPoint)), SmallestHalfPoints,
                                LargestHalfPoints);
    const double em = set.halfPoints / 2.0 * EmuPerPoint;
    // The line's words sit on its baseline, taken in the middle of a line that the scan shows skewed.
    const double baseline = originY + (line.baselineLeft + line.baselineRight) / 2.0 * down;
    set.left = std::llround(originX + line.box.left * across);
    set.top = std::llround(baseline - WordFontAscentEm * em);
    // The box is wider than the line: a word set a little wider than the width table says (its
    // scale is whole percent, its font hinted) must not be wrapped onto a second line, which
    // LibreOffice does despite wrap="none". Nothing shows the box, so its width costs nothing.
    const double lineWidth = (line.box.right - line.box.left) * across;
    set.width = std::max<qint64>(1, std::llround(lineWidth * (1 + LineWidthSlack) + WordFontLineEm * em));
    set.height = std::max<qint64>(1, std::llround(WordFontLineEm * em));

    // Each word is scaled to its width on the scan, and the blank after it widened or narrowed so
    // that the next word starts where it starts on the scan: errors do not add up along the line.
    const double blankWidth = naturalWidthEm(QStringLiteral(" ")) * em;
    double pen = double(set.left);
    for (qsizetype i = 0; i < line.words.size(); ++i) {
        const PageWord &word = line.words.at(i);
        SetWord setWord;
        setWord.text = word.text;
        const double natural = std::max(1e-6, naturalWidthEm(word.text) * em);
        const double wanted = std::max(1, word.box.right - word.box.left) * across;
        setWord.scalePercent = std::clamp(int(std::lround(100 * wanted / natural)), SmallestScale, LargestScale);
        const double start = originX + word.box.left * across;
        pen = std::max(pen, start) + natural * setWord.scalePercent / 100;
        if (i + 1 < line.words.size()) {
            const double next = originX + line.words.at(i + 1).box.left * across;
            // A blank never takes less than nothing: words that the scan shows overlapping (or in
            // a script read from right to left) follow each other.
            const double spacing = std::max(next - pen - blankWidth, -blankWidth);
            setWord.spacingAfterTwips = int(std::lround(spacing / EmuPerTwip));
            pen += blankWidth + setWord.spacingAfterTwips * double(EmuPerTwip);
        }
        set.words.append(setWord);
    }
    return set;
}

void declareTextUnderPictureNamespaces(QXmlStreamWriter &xml)
{
    xml.writeNamespace(ShapeNs, QStringLiteral("wps"));
    xml.writeNamespace(CompatibilityNs, QStringLiteral("mc"));
    xml.writeNamespace(VmlNs, QStringLiteral("v"));
    xml.writeNamespace(VmlWordNs, QStringLiteral("w10"));
}

TextUnderPictureWriter::TextUnderPictureWriter(QXmlStreamWriter &xml, const PageSetup &page, const QString &language)
    : m_xml(xml), m_page(page), m_language(language)
{
}

void TextUnderPictureWriter::write(const DocumentItem &picture, const PageWords &words)
{
    writeAnchoredPicture(picture);
    for (const PageWordLine &line : words.lines) {
        if (!line.words.isEmpty())
            writeTextBox(setLine(line, words, picture, m_page));
    }
}

void TextUnderPictureWriter::writeAnchorStart(qint64 relativeHeight, qint64 left, qint64 top, qint64 width, qint64 height)
{
    m_xml.writeStartElement(DrawingNs, QStringLiteral("anchor"));
    for (const char *side : {"distT", "distB", "distL", "distR"})
        m_xml.writeAttribute(QLatin1String(side), QStringLiteral("0"));
    m_xml.writeAttribute(QStringLiteral("simplePos"), QStringLiteral("0"));
    m_xml.writeAttribute(QStringLiteral("relativeHeight"), number(relativeHeight));
    m_xml.writeAttribute(QStringLiteral("behindDoc"), QStringLiteral("0"));
    m_xml.writeAttribute(QStringLiteral("locked"), QStringLiteral("0"));
    m_xml.writeAttribute(QStringLiteral("layoutInCell"), QStringLiteral("1"));
    m_xml.writeAttribute(QStringLiteral("allowOverlap"), QStringLiteral("1"));
    m_xml.writeEmptyElement(DrawingNs, QStringLiteral("simplePos"));
    m_xml.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
    m_xml.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
    for (const auto &[element, offset] : {std::pair{QStringLiteral("positionH"), left}, std::pair{QStringLiteral("positionV"), top}}) {
        m_xml.writeStartElement(DrawingNs, element);
        m_xml.writeAttribute(QStringLiteral("relativeFrom"), QStringLiteral("page"));
        m_xml.writeTextElement(DrawingNs, QStringLiteral("posOffset"), number(offset));
        m_xml.writeEndElement();
    }
    m_xml.writeEmptyElement(DrawingNs, QStringLiteral("extent"));
    m_xml.writeAttribute(QStringLiteral("cx"), number(width));
    m_xml.writeAttribute(QStringLiteral("cy"), number(height));
    m_xml.writeEmptyElement(DrawingNs, QStringLiteral("effectExtent"));
    for (const char *side : {"l", "t", "r", "b"})
        m_xml.writeAttribute(QLatin1String(side), QStringLiteral("0"));
    m_xml.writeEmptyElement(DrawingNs, QStringLiteral("wrapNone"));
}

void TextUnderPictureWriter::writeAnchoredPicture(const DocumentItem &picture)
{
    const qint64 margin = qint64(m_page.marginTwips) * EmuPerTwip;
    m_xml.writeStartElement(WordNs, QStringLiteral("r"));
    m_xml.writeStartElement(WordNs, QStringLiteral("drawing"));
    writeAnchorStart(PictureRelativeHeight + picture.pictureNumber, margin, margin, picture.widthEmu, picture.heightEmu);
    writePictureProperties(m_xml, picture);
    writePictureGraphic(m_xml, picture);
    m_xml.writeEndElement(); // anchor
    m_xml.writeEndElement(); // drawing
    m_xml.writeEndElement(); // r
}

void TextUnderPictureWriter::writeTextBox(const SetLine &line)
{
    ++m_textBoxes;
    const qint64 id = FirstTextBoxId + m_textBoxes;
    m_xml.writeStartElement(WordNs, QStringLiteral("r"));
    m_xml.writeStartElement(CompatibilityNs, QStringLiteral("AlternateContent"));
    m_xml.writeStartElement(CompatibilityNs, QStringLiteral("Choice"));
    m_xml.writeAttribute(QStringLiteral("Requires"), QStringLiteral("wps"));
    m_xml.writeStartElement(WordNs, QStringLiteral("drawing"));
    writeAnchorStart(TextBoxRelativeHeight + m_textBoxes, line.left, line.top, line.width, line.height);
    m_xml.writeEmptyElement(DrawingNs, QStringLiteral("docPr"));
    m_xml.writeAttribute(QStringLiteral("id"), number(id));
    m_xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Text %1").arg(m_textBoxes));
    m_xml.writeEmptyElement(DrawingNs, QStringLiteral("cNvGraphicFramePr"));
    m_xml.writeStartElement(DrawingMainNs, QStringLiteral("graphic"));
    m_xml.writeStartElement(DrawingMainNs, QStringLiteral("graphicData"));
    m_xml.writeAttribute(QStringLiteral("uri"), ShapeNs);
    m_xml.writeStartElement(ShapeNs, QStringLiteral("wsp"));
    m_xml.writeEmptyElement(ShapeNs, QStringLiteral("cNvSpPr"));
    m_xml.writeAttribute(QStringLiteral("txBox"), QStringLiteral("1"));
    m_xml.writeStartElement(ShapeNs, QStringLiteral("spPr"));
    writeRectangleGeometry(m_xml, line.width, line.height);
    m_xml.writeEmptyElement(DrawingMainNs, QStringLiteral("noFill"));
    m_xml.writeStartElement(DrawingMainNs, QStringLiteral("ln"));
    m_xml.writeEmptyElement(DrawingMainNs, QStringLiteral("noFill"));
    m_xml.writeEndElement();
    m_xml.writeEndElement(); // spPr
    m_xml.writeStartElement(ShapeNs, QStringLiteral("txbx"));
    writeTextBoxContent(line);
    m_xml.writeEndElement(); // txbx
    m_xml.writeStartElement(ShapeNs, QStringLiteral("bodyPr"));
    m_xml.writeAttribute(QStringLiteral("rot"), QStringLiteral("0"));
    m_xml.writeAttribute(QStringLiteral("vert"), QStringLiteral("horz"));
    m_xml.writeAttribute(QStringLiteral("wrap"), QStringLiteral("none"));
    for (const char *inset : {"lIns", "tIns", "rIns", "bIns"})
        m_xml.writeAttribute(QLatin1String(inset), QStringLiteral("0"));
    m_xml.writeAttribute(QStringLiteral("anchor"), QStringLiteral("t"));
    m_xml.writeAttribute(QStringLiteral("anchorCtr"), QStringLiteral("0"));
    m_xml.writeEmptyElement(DrawingMainNs, QStringLiteral("noAutofit"));
    m_xml.writeEndElement(); // bodyPr
    m_xml.writeEndElement(); // wsp
    m_xml.writeEndElement(); // graphicData
    m_xml.writeEndElement(); // graphic
    m_xml.writeEndElement(); // anchor
    m_xml.writeEndElement(); // drawing
    m_xml.writeEndElement(); // Choice

    m_xml.writeStartElement(CompatibilityNs, QStringLiteral("Fallback"));
    m_xml.writeStartElement(WordNs, QStringLiteral("pict"));
    m_xml.writeStartElement(VmlNs, QStringLiteral("rect"));
    m_xml.writeAttribute(QStringLiteral("style"),
                         QStringLiteral("position:absolute;margin-left:%1;margin-top:%2;width:%3;height:%4;z-index:-%5;"
                                        "mso-position-horizontal-relative:page;mso-position-vertical-relative:page")
                             .arg(points(line.left), points(line.top), points(line.width), points(line.height))
                             .arg(m_textBoxes));
    m_xml.writeAttribute(QStringLiteral("filled"), QStringLiteral("f"));
    m_xml.writeAttribute(QStringLiteral("stroked"), QStringLiteral("f"));
    m_xml.writeStartElement(VmlNs, QStringLiteral("textbox"));
    m_xml.writeAttribute(QStringLiteral("inset"), QStringLiteral("0,0,0,0"));
    writeTextBoxContent(line);
    m_xml.writeEndElement(); // textbox
    m_xml.writeEmptyElement(VmlWordNs, QStringLiteral("wrap"));
    m_xml.writeAttribute(QStringLiteral("anchorx"), QStringLiteral("page"));
    m_xml.writeAttribute(QStringLiteral("anchory"), QStringLiteral("page"));
    m_xml.writeEndElement(); // rect
    m_xml.writeEndElement(); // pict
    m_xml.writeEndElement(); // Fallback
    m_xml.writeEndElement(); // AlternateContent
    m_xml.writeEndElement(); // r
}

void TextUnderPictureWriter::writeTextBoxContent(const SetLine &line)
{
    m_xml.writeStartElement(WordNs, QStringLiteral("txbxContent"));
    m_xml.writeStartElement(WordNs, QStringLiteral("p"));
    m_xml.writeStartElement(WordNs, QStringLiteral("pPr"));
    m_xml.writeEmptyElement(WordNs, QStringLiteral("spacing"));
    m_xml.writeAttribute(WordNs, QStringLiteral("before"), QStringLiteral("0"));
    m_xml.writeAttribute(WordNs, QStringLiteral("after"), QStringLiteral("0"));
    m_xml.writeAttribute(WordNs, QStringLiteral("line"), QStringLiteral("240"));
    m_xml.writeAttribute(WordNs, QStringLiteral("lineRule"), QStringLiteral("auto"));
    // The paragraph mark takes the words' size: a larger mark would make the line taller and
    // move the words down from their baseline.
    writeRunProperties(m_xml, line.halfPoints, m_language, nullptr, false);
    m_xml.writeEndElement(); // pPr
    for (qsizetype i = 0; i < line.words.size(); ++i) {
        const SetWord &word = line.words.at(i);
        writeRun(m_xml, line.halfPoints, m_language, word, false);
        if (i + 1 < line.words.size())
            writeRun(m_xml, line.halfPoints, m_language, word, true);
    }
    m_xml.writeEndElement(); // p
    m_xml.writeEndElement(); // txbxContent
}

} // namespace kestrune::ooxml
