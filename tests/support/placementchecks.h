#pragma once

#include "support/textpages.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace kestrune::test {

// Where a page's picture stands in the document, in points from the page's top left corner.
struct PicturePlace
{
    QRectF box;
    QString description;
};

// What the document part says of each page laid out with its text under its picture: the
// picture's place, and the words of its text boxes in the order a reader meets them (the
// fallback for older readers left out, as every reader that knows text boxes leaves it).
struct UnderPage
{
    PicturePlace picture;
    QStringList words;
};

QList<UnderPage> underPages(const QString &document);

struct PdfWord
{
    QString text;
    QRectF box; // points from the page's top left corner
};

// The words of each page of a PDF as pdftotext -bbox finds them.
QList<QList<PdfWord>> pdfWords(const QString &pdf, QString *error);

// The share of the words set on an A4 scan page that the PDF's page holds, each within its line's
// height of the place where the picture (at `picture` on the page) shows it; up to ten words
// missed are named in missed.
double wordsFoundInPlace(const QList<SetWordBox> &set, const QList<PdfWord> &found, const QRectF &picture,
                         QStringList *missed);

// Renders a PDF's pages to gray pictures at 100 dpi, with pdftoppm, in folder.
QList<QImage> renderPages(const QString &pdf, const QString &folder, QString *error);

// The mean absolute difference of two gray pictures of one size, in levels of 255.
double meanDifference(const QImage &a, const QImage &b);

} // namespace kestrune::test
