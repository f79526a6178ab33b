/*
 * Builds the XML parts of a WordprocessingML package: its content types, its package
 * relationships, the main document and the document's relationships. writeDocument and
 * writeDocumentRelationships each walk the same ItemSource and must agree on every picture. A
 * picture's number gives its media file name, its relationship id rIdImage<n> and its two drawing
 * ids, so the r:embed written into the document matches the relationship written for it. The two
 * fixed parts are built in memory through buildPart, while the two parts that grow with the items
 * stream to a device. The writers of a picture's properties and graphic are shared with anchored
 * drawings.
 */
#include "document/ooxmlparts.h"

#include "document/ooxmlnamespaces.h"
#include "document/underpicture.h"
#include "document/wordsession.h"
#include "document/xmlpart.h"

#include <QXmlStreamWriter>

namespace kestrune::ooxml {

namespace {

QString number(qint64 value)
{
    return QString::number(value);
}

// Links a picture's r:embed in document.xml to its entry in the document's relationships: picture
// 3 gives rIdImage3 in both.
QString imageRelationshipId(qint32 pictureNumber)
{
    return QStringLiteral("rIdImage%1").arg(pictureNumber);
}

// "image<number>.<ext>", the picture's file name inside word/media.
QString mediaFileName(const DocumentItem &picture)
{
    // For picture 3 stored as JPEG this gives "image3.jpg"; the extension comes from the picture's
    // format, so PNG pictures end in ".png".
    return QStringLiteral("image%1.%2").arg(picture.pictureNumber).arg(pictureExtension(picture.format));
}

// The type of a relationship the Office document format defines, such as "image".
QString officeRelationship(const QString &name)
{
    // For example, "image" gives the office relationships namespace followed by "/image".
    return OfficeRelationshipsNs + u'/' + name;
}

void writeRelationship(QXmlStreamWriter &xml, const QString &id, const QString &type, const QString &target)
{
    // The attributes below attach to this empty element, because QXmlStreamWriter adds attributes
    // to the element opened last.
    xml.writeEmptyElement(QStringLiteral("Relationship"));
    xml.writeAttribute(QStringLiteral("Id"), id);
    xml.writeAttribute(QStringLiteral("Type"), type);
    xml.writeAttribute(QStringLiteral("Target"), target);
}

void writeWordAttribute(QXmlStreamWriter &xml, const QString &name, const QString &value)
{
    xml.writeAttribute(WordNs, name, value);
}

// Every drawing object of the package has an id of its own: the inline drawing and the picture
// inside it take two in a row.
QString drawingId(const DocumentItem &picture)
{
    // Picture 1 takes drawing id 1 and picture object id 2, and picture 2 takes 3 and 4, so no two
    // objects share an id. The cast to qint64 keeps 2 * n from overflowing a qint32.
    return number(2 * qint64(picture.pictureNumber) - 1);
}

QString pictureObjectId(const DocumentItem &picture)
{
    return number(2 * qint64(picture.pictureNumber));
}

} // namespace

// The caller must already have opened the element that holds this, such as pic:spPr. The frame
// sits at offset 0,0 with the given extent, and its geometry is a plain rectangle with an empty
// adjustment list.
void writeRectangleGeometry(QXmlStreamWriter &xml, qint64 widthEmu, qint64 heightEmu)
{
    xml.writeStartElement(DrawingMainNs, QStringLiteral("xfrm"));
    xml.writeEmptyElement(DrawingMainNs, QStringLiteral("off"));
    xml.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
    xml.writeEmptyElement(DrawingMainNs, QStringLiteral("ext"));
    xml.writeAttribute(QStringLiteral("cx"), number(widthEmu));
    xml.writeAttribute(QStringLiteral("cy"), number(heightEmu));
    xml.writeEndElement();
    xml.writeStartElement(DrawingMainNs, QStringLiteral("prstGeom"));
    xml.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    xml.writeEmptyElement(DrawingMainNs, QStringLiteral("avLst"));
    xml.writeEndElement();
}

// The blip names the image only through its relationship id, not its file name, and stretch with
// fillRect makes the image fill the frame of widthEmu by heightEmu.
void writePictureGraphic(QXmlStreamWriter &xml, const DocumentItem &picture)
{
    xml.writeStartElement(DrawingMainNs, QStringLiteral("graphic"));
    xml.writeStartElement(DrawingMainNs, QStringLiteral("graphicData"));
    xml.writeAttribute(QStringLiteral("uri"), PictureNs);
    xml.writeStartElement(PictureNs, QStringLiteral("pic"));

    xml.writeStartElement(PictureNs, QStringLiteral("nvPicPr"));
    xml.writeEmptyElement(PictureNs, QStringLiteral("cNvPr"));
    xml.writeAttribute(QStringLiteral("id"), pictureObjectId(picture));
    xml.writeAttribute(QStringLiteral("name"), mediaFileName(picture));
    xml.writeEmptyElement(PictureNs, QStringLiteral("cNvPicPr"));
    xml.writeEndElement();

    xml.writeStartElement(PictureNs, QStringLiteral("blipFill"));
    xml.writeEmptyElement(DrawingMainNs, QStringLiteral("blip"));
    xml.writeAttribute(OfficeRelationshipsNs, QStringLiteral("embed"), imageRelationshipId(picture.pictureNumber));
    xml.writeStartElement(DrawingMainNs, QStringLiteral("stretch"));
    xml.writeEmptyElement(DrawingMainNs, QStringLiteral("fillRect"));
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeStartElement(PictureNs, QStringLiteral("spPr"));
    writeRectangleGeometry(xml, picture.widthEmu, picture.heightEmu);
    xml.writeEndElement();

    xml.writeEndElement(); // pic
    xml.writeEndElement(); // graphicData
    xml.writeEndElement(); // graphic
}

void writePictureProperties(QXmlStreamWriter &xml, const DocumentItem &picture)
{
    xml.writeEmptyElement(DrawingNs, QStringLiteral("docPr"));
    xml.writeAttribute(QStringLiteral("id"), drawingId(picture));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Picture %1").arg(picture.pictureNumber));
    // The descr attribute is left out when there is no alt text, so no empty description is
    // written.
    if (!picture.description.isEmpty())
        xml.writeAttribute(QStringLiteral("descr"), picture.description);
    xml.writeStartElement(DrawingNs, QStringLiteral("cNvGraphicFramePr"));
    xml.writeEmptyElement(DrawingMainNs, QStringLiteral("graphicFrameLocks"));
    // Asks the word processor to keep the picture's aspect when it is resized.
    xml.writeAttribute(QStringLiteral("noChangeAspect"), QStringLiteral("1"));
    xml.writeEndElement();
}

namespace {

// The run holds an inline drawing with no distance to the surrounding text on any side. Its extent
// and the graphic's frame both come from widthEmu and heightEmu, so the space taken in the line
// matches the picture's size.
void writePicture(QXmlStreamWriter &xml, const DocumentItem &picture)
{
    const QString cx = number(picture.widthEmu);
    const QString cy = number(picture.heightEmu);

    xml.writeStartElement(WordNs, QStringLiteral("r"));
    xml.writeStartElement(WordNs, QStringLiteral("drawing"));
    xml.writeStartElement(DrawingNs, QStringLiteral("inline"));
    for (const char *side : {"distT", "distB", "distL", "distR"})
        xml.writeAttribute(QLatin1String(side), QStringLiteral("0"));

    xml.writeEmptyElement(DrawingNs, QStringLiteral("extent"));
    xml.writeAttribute(QStringLiteral("cx"), cx);
    xml.writeAttribute(QStringLiteral("cy"), cy);
    xml.writeEmptyElement(DrawingNs, QStringLiteral("effectExtent"));
    for (const char *side : {"l", "t", "r", "b"})
        xml.writeAttribute(QLatin1String(side), QStringLiteral("0"));
    writePictureProperties(xml, picture);
    writePictureGraphic(xml, picture);
    xml.writeEndElement(); // inline
    xml.writeEndElement(); // drawing
    xml.writeEndElement(); // r
}

// This only writes the break run; writeDocument closes the paragraph after it.
void writePageBreak(QXmlStreamWriter &xml)
{
    xml.writeStartElement(WordNs, QStringLiteral("r"));
    xml.writeEmptyElement(WordNs, QStringLiteral("br"));
    writeWordAttribute(xml, QStringLiteral("type"), QStringLiteral("page"));
    xml.writeEndElement();
}

// A run of text, marked as written in language (a BCP 47 tag) unless that is "".
void writeText(QXmlStreamWriter &xml, const QString &text, const QString &language)
{
    xml.writeStartElement(WordNs, QStringLiteral("r"));
    // Runs get a w:lang only when a language is known, so an empty tag never reaches the document.
    if (!language.isEmpty()) {
        xml.writeStartElement(WordNs, QStringLiteral("rPr"));
        xml.writeEmptyElement(WordNs, QStringLiteral("lang"));
        writeWordAttribute(xml, QStringLiteral("val"), language);
        xml.writeEndElement();
    }
    xml.writeTextElement(WordNs, QStringLiteral("t"), text);
    xml.writeEndElement();
}

// The page size and the margins come from the PageSetup in twips, with one margin used for all
// four sides. The header distance, footer distance and gutter are fixed.
void writeSection(QXmlStreamWriter &xml, const PageSetup &page)
{
    const QString margin = number(page.marginTwips);
    xml.writeStartElement(WordNs, QStringLiteral("sectPr"));
    xml.writeEmptyElement(WordNs, QStringLiteral("pgSz"));
    writeWordAttribute(xml, QStringLiteral("w"), number(page.widthTwips));
    writeWordAttribute(xml, QStringLiteral("h"), number(page.heightTwips));
    xml.writeEmptyElement(WordNs, QStringLiteral("pgMar"));
    for (const char *side : {"top", "right", "bottom", "left"})
        writeWordAttribute(xml, QLatin1String(side), margin);
    writeWordAttribute(xml, QStringLiteral("header"), QStringLiteral("720"));
    writeWordAttribute(xml, QStringLiteral("footer"), QStringLiteral("720"));
    writeWordAttribute(xml, QStringLiteral("gutter"), QStringLiteral("0"));
    xml.writeEndElement();
}

} // namespace

QString mediaPartName(const DocumentItem &picture)
{
    return QStringLiteral("word/media/") + mediaFileName(picture);
}

QByteArray contentTypes(bool withPng)
{
    // A Default gives the type of every part with that extension, and an Override gives the type
    // of one named part. Without their overrides, the three .xml parts listed below would take the
    // generic application/xml type.
    return buildPart([withPng](QXmlStreamWriter &xml) {
        xml.writeDefaultNamespace(QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types"));
        xml.writeStartElement(QStringLiteral("Types"));
        const auto writeDefault = [&xml](const QString &extension, const QString &type) {
            xml.writeEmptyElement(QStringLiteral("Default"));
            xml.writeAttribute(QStringLiteral("Extension"), extension);
            xml.writeAttribute(QStringLiteral("ContentType"), type);
        };
        const auto writeOverride = [&xml](const QString &part, const QString &type) {
            xml.writeEmptyElement(QStringLiteral("Override"));
            xml.writeAttribute(QStringLiteral("PartName"), part);
            xml.writeAttribute(QStringLiteral("ContentType"), type);
        };
        writeDefault(QStringLiteral("rels"), QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
        writeDefault(QStringLiteral("xml"), QStringLiteral("application/xml"));
        // The jpg type is always declared, while png is declared only when some picture is a PNG.
        writeDefault(QStringLiteral("jpg"), QStringLiteral("image/jpeg"));
        if (withPng)
            writeDefault(QStringLiteral("png"), QStringLiteral("image/png"));
        writeOverride(QStringLiteral("/word/document.xml"),
                      QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"));
        writeOverride(QStringLiteral("/docProps/core.xml"),
                      QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml"));
        writeOverride(QStringLiteral("/docProps/app.xml"),
                      QStringLiteral("application/vnd.openxmlformats-officedocument.extended-properties+xml"));
        xml.writeEndElement();
    });
}

QByteArray packageRelationships()
{
    // The package-level relationships point to the main document and to the two property parts,
    // each under a fixed id.
    return buildPart([](QXmlStreamWriter &xml) {
        xml.writeDefaultNamespace(PackageRelationshipsNs);
        xml.writeStartElement(QStringLiteral("Relationships"));
        writeRelationship(xml, QStringLiteral("rIdDocument"), officeRelationship(QStringLiteral("officeDocument")),
                          QStringLiteral("word/document.xml"));
        writeRelationship(xml, QStringLiteral("rIdCoreProperties"),
                          QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"),
                          QStringLiteral("docProps/core.xml"));
        writeRelationship(xml, QStringLiteral("rIdAppProperties"), officeRelationship(QStringLiteral("extended-properties")),
                          QStringLiteral("docProps/app.xml"));
        xml.writeEndElement();
    });
}

// Streams document.xml to the device and returns false when the writer reports an error, for
// instance because the device fails. Each text paragraph gets a w:p of its own. Pictures and page
// breaks are added to the paragraph that is already open.
bool writeDocument(QIODevice *device, const ItemSource &items, const PageSetup &page, const TextOfItem &textOf,
                   bool withTextUnderPictures, const QString &textLanguage)
{
    QXmlStreamWriter xml(device);
    // Declares the document standalone, so a reader needs no external DTD.
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeNamespace(WordNs, QStringLiteral("w"));
    xml.writeNamespace(OfficeRelationshipsNs, QStringLiteral("r"));
    xml.writeNamespace(DrawingNs, QStringLiteral("wp"));
    xml.writeNamespace(DrawingMainNs, QStringLiteral("a"));
    xml.writeNamespace(PictureNs, QStringLiteral("pic"));
    // Only a document that holds them names the text boxes' namespaces.
    if (withTextUnderPictures)
        declareTextUnderPictureNamespaces(xml);
    xml.writeStartElement(WordNs, QStringLiteral("document"));
    xml.writeStartElement(WordNs, QStringLiteral("body"));

    // Pictures and line breaks go into the paragraph that holds the insertion point. A page or
    // column break ends its paragraph, as Word's own break does: a word processor may otherwise
    // lay small pictures on both sides of the break onto one page. The next paragraph is opened
    // only when something goes into it, so text after a break starts the page without an empty
    // paragraph above it; its last paragraph holds the insertion point.
    bool paragraphOpen = false;
    // Does nothing when a paragraph is already open, which lets every item call it before writing.
    const auto openParagraph = [&] {
        if (!paragraphOpen)
            xml.writeStartElement(WordNs, QStringLiteral("p"));
        paragraphOpen = true;
    };
    // The body starts with a paragraph open, so the first pictures need no paragraph of their own.
    openParagraph();
    bool paragraphEmpty = true;
    TextUnderPictureWriter under(xml, page, textLanguage);
    items([&](const DocumentItem &item) {
        switch (item.kind) {
        case DocumentItem::Kind::Picture:
            openParagraph();
            // A picture with stored text has its words read back and written under it by
            // TextUnderPictureWriter. When the text yields no words, or cannot be read as page
            // words, the picture falls back to a plain inline drawing.
            if (item.textBytes > 0) {
                const std::optional<PageWords> words = pageWordsOfLines(textOf(item));
                if (words && !words->isEmpty()) {
                    under.write(item, *words);
                    paragraphEmpty = false;
                    // Leaves the switch here, so a picture with words under it is not also written
                    // as a plain picture.
                    break;
                }
            }
            writePicture(xml, item);
            paragraphEmpty = false;
            break;
        case DocumentItem::Kind::PageBreak:
            openParagraph();
            writePageBreak(xml);
            xml.writeEndElement();
            paragraphOpen = false;
            paragraphEmpty = true;
            break;
        case DocumentItem::Kind::Text:
            // An open paragraph that already has content is closed before each text paragraph,
            // while an empty open one is reused. For example, a picture followed by the text ["a",
            // "b"] closes the picture's paragraph, writes "a" in a new paragraph, closes it, and
            // writes "b" in another that stays open, so a following picture joins "b".
            for (const QString &paragraph : textOf(item)) {
                if (paragraphOpen && !paragraphEmpty) {
                    xml.writeEndElement();
                    paragraphOpen = false;
                }
                openParagraph();
                writeText(xml, paragraph, textLanguage);
                paragraphEmpty = false;
            }
            break;
        }
    });
    // Makes sure a paragraph is open before closing it, so the body always ends with a paragraph
    // ahead of sectPr, even after a page break. That last paragraph holds the insertion point.
    openParagraph();
    xml.writeEndElement();

    // The section properties must be the body's last child, after all of its paragraphs.
    writeSection(xml, page);
    xml.writeEndElement(); // body
    xml.writeEndElement(); // document
    xml.writeEndDocument();
    return !xml.hasError();
}

// Writes one image relationship per picture item, in the order of the items. Each target is
// relative to the word folder, such as media/image1.jpg. The ItemSource is walked again here, so
// it must give the same items on every call for the ids to match those in document.xml.
bool writeDocumentRelationships(QIODevice *device, const ItemSource &items)
{
    QXmlStreamWriter xml(device);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeDefaultNamespace(PackageRelationshipsNs);
    xml.writeStartElement(QStringLiteral("Relationships"));
    items([&](const DocumentItem &item) {
        if (item.kind == DocumentItem::Kind::Picture)
            writeRelationship(xml, imageRelationshipId(item.pictureNumber), officeRelationship(QStringLiteral("image")),
                              QStringLiteral("media/") + mediaFileName(item));
    });
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError();
}

} // namespace kestrune::ooxml
