#pragma once

#include "document/ooxmlparts.h"
#include "document/pagesetup.h"
#include "document/pagewords.h"

#include <QList>
#include <QString>

class QXmlStreamWriter;

namespace kestrune::ooxml {

// A word as it is set in its line's text box: its horizontal scale (percent of the font's own
// width) that gives it the width it has on the scan, and the spacing added to the blank after it
// (twips) that brings the next word to its place.
struct SetWord
{
    QString text;
    int scalePercent = 100;
    int spacingAfterTwips = 0;
};

// A line's text box on the page, in EMU from the page's top left corner, and its words in the
// size (half points) that gives the line its height on the scan.
struct SetLine
{
    qint64 left = 0;
    qint64 top = 0;
    qint64 width = 0;
    qint64 height = 0;
    int halfPoints = 0;
    QList<SetWord> words;
};

// Where a line of the page's words goes on the page when the picture fills widthEmu x heightEmu
// from the top left corner of the page's margins: the picture's pixels are mapped onto its size
// on the page, whatever scale fitting or a fixed size gave it.
SetLine setLine(const PageWordLine &line, const PageWords &words, const DocumentItem &picture, const PageSetup &page);

// Declares the namespaces of the text boxes on the element written next (the document's root).
void declareTextUnderPictureNamespaces(QXmlStreamWriter &xml);

// Writes pages whose recognised words lie under their pictures, into the document part.
//
// Each line of words is a DrawingML text box (wps:wsp, Word 2010's shapes) anchored to the page
// at the line's place on the scan: no fill, no outline, no insets, no wrapping of the text around
// or inside it, and a low z-order (relativeHeight). The page's picture is anchored in front of
// text at the top left corner of the margins, where an inline picture stands, with a z-order above
// every text box: it covers them, so the page looks exactly like the scan, while the words stay
// text that Find lands on, that can be selected and copied, and that screen readers read.
// LibreOffice and Word both stack anchored drawings by relativeHeight. What was tried and not
// taken: paragraphs in frames (w:framePr) are drawn above the picture and cut at the frame's
// width; text made transparent (w14:textFill) is drawn as ordinary text by LibreOffice. Anchored
// drawings take no room in the text, so such a page holds only its anchors and a page break:
// one document page per scan page. Readers older than Word 2010 get each text box as a VML
// rectangle behind the text (mc:Fallback), which markup compatibility requires beside wps.
class TextUnderPictureWriter
{
public:
    // language: the BCP 47 tag the words are marked with; "" leaves them unmarked.
    TextUnderPictureWriter(QXmlStreamWriter &xml, const PageSetup &page, const QString &language);

    // Writes the picture and its words into the open paragraph, the picture first so that its alt
    // text is read before the words.
    void write(const DocumentItem &picture, const PageWords &words);

private:
    void writeAnchoredPicture(const DocumentItem &picture);
    void writeTextBox(const SetLine &line);
    void writeTextBoxContent(const SetLine &line);
    void writeAnchorStart(qint64 relativeHeight, qint64 left, qint64 top, qint64 width, qint64 height);

    QXmlStreamWriter &m_xml;
    PageSetup m_page;
    QString m_language;
    qint64 m_textBoxes = 0; // written so far, for their ids and z-order
};

} // namespace kestrune::ooxml
