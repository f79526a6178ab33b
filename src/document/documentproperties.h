#pragma once

#include "document/ooxmlparts.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace kestrune {

// What the document says about itself in docProps/core.xml and docProps/app.xml.
struct DocumentProperties
{
    QString title;       // the document's name without its extension
    QDateTime savedAt;   // created and last modified: each save writes a new document
    qint32 pages = 1;
};

namespace ooxml {

// The application's version as Office writes it: major, a dot, the minor in four digits ("1.0000").
QString applicationVersion();

QByteArray coreProperties(const DocumentProperties &properties);
QByteArray appProperties(const DocumentProperties &properties);

// The pages the document fills, laid out as a word processor does: pictures side by side while
// they fit between the margins, lines down the page while they fit, a new page at a page break.
qint32 pageCount(const ItemSource &items, const PageSetup &page);
// The lines the paragraphs take between the page's margins, for DocumentItem::textLines.
qint64 textLines(const QStringList &paragraphs, const PageSetup &page);

} // namespace ooxml
} // namespace kestrune
