#pragma once

#include <QString>
#include <QStringList>

namespace kestrune::test {

// Pages of known text, set in a real font (Liberation Serif, 11 points, A4 with 2 cm margins) and
// stored as a scanner or a fax machine gives them: one bit per pixel, CCITT G4, at dpiX x dpiY.
// Each page's paragraphs are separated by "\n". Pages at fewer rows than columns per inch (fax
// 204 x 98) are set at dpiX and then sampled down to dpiY rows per inch as a fax scanner does.
// Returns "" or why the file could not be written.
QString writeTextPages(const QString &path, const QStringList &pages, int dpiX, int dpiY);

// One page stored as writeTextPages stores its pages, with `middle` set as there and the words of
// `corners` set close to the page's top left, top right, bottom left and bottom right corners.
QString writeCornerWordsPage(const QString &path, const QStringList &corners, const QString &middle, int dpiX, int dpiY);

// How a scanned page differs from a clean render: resolution, print size, columns, skew, and the
// marks of the scanner (gray paper shading off towards a corner, sensor noise, JPEG coding) or of
// the fax line (specks).
struct ScanLook
{
    int dpiX = 300;
    int dpiY = 300;
    double pointSize = 11;
    int columns = 1;
    double skewDegrees = 0;
    bool bilevel = false;  // one bit per pixel, CCITT G4; else 8-bit gray
    int jpegQuality = 0;   // gray pages: stored as JPEG of this quality; 0: uncompressed
    int paperGray = 255;   // gray pages: the paper at its lightest, and the ink
    int inkGray = 0;
    int shading = 0;       // gray pages: the paper darkens by this many levels towards the bottom right
    double noise = 0;      // gray pages: the sensor noise's standard deviation in levels
    double speckles = 0;   // bilevel pages: specks of 1 to 3 pixels per 1,000 pixels
    quint32 seed = 1;
};

// One page of `text` scanned as `look` says. Paragraphs are separated by "\n"; a paragraph with
// tabs is a row of a table (its cells between the tabs), and consecutive rows make one table.
// With columns, the paragraphs fill the columns one after the other. Returns "" or why the file
// could not be written.
QString writeScanPage(const QString &path, const QString &text, const ScanLook &look);

// The words of `text` as a reader takes them from a page set by writeScanPage: tabs are blanks.
QString scanPageReference(const QString &text);

// A kind of real scan, with a page of known text set as that kind.
struct ScanKind
{
    QString name;
    ScanLook look;
    QString text; // as writeScanPage takes it
};

// The kinds of scan that trouble recognition: gray pages at 150 and 200 dpi with shaded paper,
// noise and JPEG coding, small print, two skewed columns, a table; fax pages clean, speckled, in
// small print, and speckled and skewed. seed picks the text (and the noise).
QList<ScanKind> realScanKinds(int seed);

// Rows of a small table, cells separated by tabs, one row a paragraph, as writeScanPage sets them.
QString sampleTableText(int seed);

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
