/*
 * Builds the two property parts of the package, core and app XML, through buildPart, and estimates
 * the lines and pages that the app part reports. textLines gives a text item its line count when
 * it is added. pageCount later replays every item through an ItemSource and flows pictures across
 * lines and lines down pages, using the same fixed font estimates. Its result becomes
 * DocumentProperties::pages, which appProperties writes as Pages.
 */
#include "document/documentproperties.h"

#include "core/makerinfo.h"
#include "document/wordsession.h"
#include "document/xmlpart.h"

#include <QXmlStreamWriter>

#include <algorithm>

namespace kestrune::ooxml {

namespace {

// Text of the default 12-point font: an estimate, as a word processor's own count is.
constexpr qint64 CharacterWidthEmu = 6 * EmuPerPoint;
// Every text line counts as this tall, whatever it holds; pageCount adds it once per line in an
// item's textLines.
constexpr qint64 TextLineHeightEmu = 14 * EmuPerPoint;

const QString CoreNs = QStringLiteral("http://schemas.openxmlformats.org/package/2006/metadata/core-properties");
const QString DcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString DcTermsNs = QStringLiteral("http://purl.org/dc/terms/");
const QString DcmiTypeNs = QStringLiteral("http://purl.org/dc/dcmitype/");
const QString XsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString ExtendedNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
const QString VariantTypesNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes");

// W3CDTF as Office writes it: UTC to the second.
QString w3cdtf(const QDateTime &time)
{
    // Converting to UTC first makes the trailing Z true whatever zone the time carries;
    // milliseconds are dropped.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

void writeDate(QXmlStreamWriter &xml, const QString &name, const QDateTime &time)
{
    xml.writeStartElement(DcTermsNs, name);
    // The xsi:type attribute marks the value as a W3CDTF date, which the created and modified
    // elements carry.
    xml.writeAttribute(XsiNs, QStringLiteral("type"), QStringLiteral("dcterms:W3CDTF"));
    xml.writeCharacters(w3cdtf(time));
    xml.writeEndElement();
}

} // namespace

QString applicationVersion()
{
    // The minor is zero-padded to four digits: major 1 with minor 2 gives "1.0002".
    return QStringLiteral("%1.%2").arg(KESTRUNE_VERSION_MAJOR).arg(KESTRUNE_VERSION_MINOR, 4, 10, QLatin1Char('0'));
}

QByteArray coreProperties(const DocumentProperties &properties)
{
    return buildPart([&properties](QXmlStreamWriter &xml) {
        xml.writeNamespace(CoreNs, QStringLiteral("cp"));
        xml.writeNamespace(DcNs, QStringLiteral("dc"));
        xml.writeNamespace(DcTermsNs, QStringLiteral("dcterms"));
        xml.writeNamespace(DcmiTypeNs, QStringLiteral("dcmitype"));
        xml.writeNamespace(XsiNs, QStringLiteral("xsi"));
        xml.writeStartElement(CoreNs, QStringLiteral("coreProperties"));
        xml.writeTextElement(DcNs, QStringLiteral("title"), properties.title);
        xml.writeTextElement(DcNs, QStringLiteral("creator"), QLatin1String(MakerInfo::ProductName));
        xml.writeTextElement(CoreNs, QStringLiteral("lastModifiedBy"), QLatin1String(MakerInfo::ProductName));
        writeDate(xml, QStringLiteral("created"), properties.savedAt);
        writeDate(xml, QStringLiteral("modified"), properties.savedAt);
        xml.writeEndElement();
    });
}

QByteArray appProperties(const DocumentProperties &properties)
{
    return buildPart([&properties](QXmlStreamWriter &xml) {
        xml.writeDefaultNamespace(ExtendedNs);
        xml.writeNamespace(VariantTypesNs, QStringLiteral("vt"));
        xml.writeStartElement(ExtendedNs, QStringLiteral("Properties"));
        // The estimate from pageCount, not a count from any renderer.
        xml.writeTextElement(ExtendedNs, QStringLiteral("Pages"), QString::number(properties.pages));
        xml.writeTextElement(ExtendedNs, QStringLiteral("Application"), QLatin1String(MakerInfo::ProductName));
        xml.writeTextElement(ExtendedNs, QStringLiteral("AppVersion"), applicationVersion());
        xml.writeEndElement();
    });
}

qint64 textLines(const QStringList &paragraphs, const PageSetup &page)
{
    // The margins' width in twips, converted to EMU so it compares with the character widths.
    const qint64 textWidth = qint64(page.textWidthTwips()) * EmuPerTwip;
    qint64 lines = 0;
    for (const QString &paragraph : paragraphs)
        lines += std::max<qint64>(1, (paragraph.size() * CharacterWidthEmu + textWidth - 1) / textWidth);
    return lines;
}

qint32 pageCount(const ItemSource &items, const PageSetup &page)
{
    const qint64 textWidth = qint64(page.textWidthTwips()) * EmuPerTwip;
    const qint64 textHeight = qint64(page.textHeightTwips()) * EmuPerTwip;
    // Even a document with no items fills one page.
    qint32 pages = 1;
    qint64 usedHeight = 0; // by the finished lines of this page
    qint64 lineWidth = 0;
    qint64 lineHeight = 0;
    const auto endLine = [&] {
        // A line that does not fit below the others starts the next page; alone it stays.
        if (usedHeight > 0 && usedHeight + lineHeight > textHeight) {
            ++pages;
            usedHeight = 0;
        }
        // With lineHeight 0, nothing is added, so ending an empty line is harmless.
        usedHeight += lineHeight;
        lineWidth = 0;
        lineHeight = 0;
    };
    items([&](const DocumentItem &item) {
        if (item.kind == DocumentItem::Kind::Picture) {
            // A picture wider than the text area still goes alone onto an empty line rather than
            // wrapping forever.
            if (lineWidth > 0 && lineWidth + item.widthEmu > textWidth)
                endLine();
            lineWidth += item.widthEmu;
            lineHeight = std::max(lineHeight, item.heightEmu);
        } else if (item.kind == DocumentItem::Kind::Text) {
            // Text never shares a line with pictures: any pictures line pending is finished first.
            endLine();
            for (qint64 line = 0; line < item.textLines; ++line) {
                lineHeight = TextLineHeightEmu;
                endLine();
            }
        } else {
            // The pending line is finished before the break, so its height lands on the page it
            // belongs to.
            endLine();
            ++pages;
            usedHeight = 0;
        }
    });
    // Flushes a final line of pictures that no later item ended.
    endLine();
    return pages;
}

} // namespace kestrune::ooxml
