#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

// A rectangle on a page's picture, in the picture's pixels from its top left corner; right and
// bottom lie just outside it.
struct PixelRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const PixelRect &other) const = default;
};

struct PageWord
{
    PixelRect box;
    QString text;

    bool operator==(const PageWord &other) const = default;
};

// A line of recognised text: its box, where its baseline crosses the box's left and right edges,
// its height from descenders to ascenders, and its words in reading order.
struct PageWordLine
{
    PixelRect box;
    int baselineLeft = 0;
    int baselineRight = 0;
    int height = 0;
    QList<PageWord> words;

    bool operator==(const PageWordLine &other) const = default;
};

// Where the recognised words of a page stand on its picture of width x height pixels, line by
// line in reading order.
struct PageWords
{
    int width = 0;
    int height = 0;
    QList<PageWordLine> lines;

    bool isEmpty() const { return lines.isEmpty(); }
    bool operator==(const PageWords &other) const = default;
};

// The words as the document writer keeps them beside its items, one line of text per item of
// the layout, and back; none when the lines are not such a form. The converter writes its word
// layout in the same form.
QStringList pageWordsLines(const PageWords &words);
std::optional<PageWords> pageWordsOfLines(const QStringList &lines);

} // namespace kestrune
