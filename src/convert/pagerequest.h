#pragma once

#include "convert/bilevelformat.h"

#include <QString>
#include <QStringList>

namespace kestrune {

// One page for a converter: read page `page` of `input` and write outputStem + ".jpg" (or ".png"
// for a one-bit page when bilevel asks for it). hintPage and hintOffset name an earlier page of the
// same file whose directory offset is known, so the converter does not walk from the first page.
struct PageRequest
{
    int page = 0; // 1-based
    QString input;
    QString outputStem;
    BilevelFormat bilevel = BilevelFormat::Jpeg;
    int hintPage = 0; // 0: nothing known
    quint64 hintOffset = 0;
    // Tesseract's language string for the page's text ("eng", "deu+eng"); empty: pictures only.
    QString language;
};

// A converter's answer to a PageRequest.
struct PageAnswer
{
    bool converted = false;
    bool png = false;
    quint64 directoryOffset = 0; // of the converted page
    QString reason;              // why nothing was written
    // With a language: the page's paragraphs are in outputStem + ".txt", one a line.
    bool textRecognised = false;
    QString textFailure; // why a converted page has no recognised text
    bool littleText = false; // the text was recognised, but far less of it than the page's ink promises
    // What the page was converted without (a colour profile, a tag's value out of range).
    QStringList warnings;
};

} // namespace kestrune
