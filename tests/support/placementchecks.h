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

// How many of the words set on an A4 scan page the PDF's page holds.
struct WordsFound
{
    int set = 0;
    int inPlace = 0;  // within their line's height of the place where the picture shows them
    int anywhere = 0; // with the same text on their line: the words the recogniser read right
    QStringList missed; // up to ten words not in place, with the places they were looked for at
    double shareInPlace() const { return set > 0 ? double(inPlace) / set : 1; }
    // Of the words read right, the share found in place: how well the words are placed, whatever
    // the recogniser made of the others.
    double shareOfReadInPlace() const { return anywhere > 0 ? double(inPlace) / anywhere : 1; }
};

// Looks for each word set on the page, the picture standing at `picture` (points) on the page.
WordsFound wordsFoundInPlace(const QList<SetWordBox> &set, const QList<PdfWord> &found, const QRectF &picture);

// Renders a PDF's pages to gray pictures at 100 dpi, with pdftoppm, in folder.
QList<QImage> renderPages(const QString &pdf, const QString &folder, QString *error);

// The mean absolute difference of two gray pictures of one size, in levels of 255.
double meanDifference(const QImage &a, const QImage &b);

} // namespace kestrune::test
