#pragma once

#include "document/pagesetup.h"
#include "document/pictureinfo.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

class QIODevice;
class QXmlStreamWriter;

namespace kestrune {

// What a piece of the document is, without its alt text: plain values, kept as they are in the
// writer's item file.
struct DocumentItemValues
{
    enum class Kind : quint8 { Picture, PageBreak, Text };

    Kind kind = Kind::Picture;
    qint32 pictureNumber = 0;  // 1-based; the picture is stored as word/media/image<number>.<ext>
    PictureFormat format = PictureFormat::Jpeg;
    qint64 widthEmu = 0;
    qint64 heightEmu = 0;
    // Text is kept by the writer outside the item, so memory does not grow with pages: where it
    // lies, and the lines it takes on a page (an estimate, for the document's page count). A
    // picture's text is the words laid under it (pageWordsLines), when it has any.
    qint64 textOffset = 0;
    qint64 textBytes = 0;
    qint64 textLines = 0;
};

// One piece of the document: an inline picture or a page break in the running paragraph, or text
// as paragraphs of their own.
struct DocumentItem : DocumentItemValues
{
    QString description; // the picture's alt text; none when empty
};

// The XML parts of a WordprocessingML package that holds inline pictures (JPEG or PNG), page breaks
// and plain paragraphs of text, with the package's document properties.
namespace ooxml {

constexpr qint64 EmuPerPoint = 12700;
constexpr qint64 EmuPerInch = 914400;
constexpr qint64 EmuPerTwip = 635;

QString mediaPartName(const DocumentItem &picture); // "word/media/image<number>.jpg" or ".png"

QByteArray contentTypes(bool withPng);
QByteArray packageRelationships();
// Called with each of a document's items, in order.
using ItemVisitor = std::function<void(const DocumentItem &)>;
// Gives each of a document's items, in order, to the visitor.
using ItemSource = std::function<void(const ItemVisitor &)>;
// The paragraphs of a text item.
using TextOfItem = std::function<QStringList(const DocumentItem &)>;

// The two parts that grow with the number of pictures are streamed; false when the device fails.
// withTextUnderPictures: some picture has words laid under it; textLanguage: the BCP 47 tag of
// the recognised text, none when unknown.
bool writeDocument(QIODevice *device, const ItemSource &items, const PageSetup &page, const TextOfItem &textOf,
                   bool withTextUnderPictures = false, const QString &textLanguage = {});
bool writeDocumentRelationships(QIODevice *device, const ItemSource &items);

// The picture's object properties (its ids, name and alt text) and its graphic, as an inline or an
// anchored drawing holds them.
void writePictureProperties(QXmlStreamWriter &xml, const DocumentItem &picture);
void writePictureGraphic(QXmlStreamWriter &xml, const DocumentItem &picture);
// A shape's frame (a:xfrm at the origin, widthEmu x heightEmu) and its rectangle geometry, as a
// picture's or a text box's shape properties begin.
void writeRectangleGeometry(QXmlStreamWriter &xml, qint64 widthEmu, qint64 heightEmu);

} // namespace ooxml
} // namespace kestrune
