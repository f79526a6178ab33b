#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace kestrune::test {

// Pages of known text, set in a real font (Liberation Serif, 11 points, A4 with 2 cm margins) and
// stored as a scanner or a fax machine gives them: one bit per pixel, CCITT G4, at dpiX x dpiY.
// Each page's paragraphs are separated by "\n". Pages at fewer rows than columns per inch (fax
// 204 x 98) are set at dpiX and then sampled down to dpiY rows per inch as a fax scanner does.
// Returns "" or why the file could not be written.
QString writeTextPages(const QString &path, const QStringList &pages, int dpiX, int dpiY);

// A word as it was set on a page: its text and its box, in inches from the page's top left corner.
struct SetWordBox
{
    QString text;
    QRectF box;
};

// Pages as writeTextPages writes them, each of its columns of text (paragraphs separated by "\n")
// set side by side between the margins with a gap between them; the words set on each page, in
// the order they were set (column by column), are added to words when given.
QString writeColumnPages(const QString &path, const QList<QStringList> &pages, int dpiX, int dpiY,
                         QList<QList<SetWordBox>> *words = nullptr);

// One page stored as writeTextPages stores its pages, with `middle` set as there and the words of
// `corners` set close to the page's top left, top right, bottom left and bottom right corners.
QString writeCornerWordsPage(const QString &path, const QStringList &corners, const QString &middle, int dpiX, int dpiY);

// Paragraphs of plain English prose, different for each seed, about a page of them.
QString samplePageText(int seed);

// The text with every run of white space (line and paragraph ends too) made one space.
QString normalisedText(const QString &text);

// The share of the reference's characters that the text holds in the same order (their longest
// common subsequence over the reference's length), after normalisedText of both.
double charactersFoundInOrder(const QString &text, const QString &reference);

// Character error rate: the edit distance from the reference to the text over the reference's
// length, after normalisedText of both.
double characterErrorRate(const QString &text, const QString &reference);

} // namespace kestrune::test
