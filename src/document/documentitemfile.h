#pragma once

#include "document/ooxmlparts.h"

#include <QFile>
#include <QStringList>

namespace kestrune {

// The items of an open document, kept in two files of a staging folder until the save: one
// fixed-size record per item, and the texts (paragraphs, alt texts) beside them. Only the last
// picture and the items after it stay in memory, since the picture's size and alt text may still
// change; they are written, one after the other at the files' end, when the next picture comes.
// A document of a hundred thousand pages then costs no more memory than one of ten.
class DocumentItemFile
{
public:
    // Makes both files afresh in folder; throws AppError saying why it cannot.
    explicit DocumentItemFile(const QString &folder);

    // Adds an item with its paragraphs (for text); throws AppError.
    void append(const DocumentItem &item, const QStringList &paragraphs = {});
    // Gives an item held in memory (the last picture) its text, kept as append keeps a text
    // item's paragraphs; throws AppError.
    void attachText(DocumentItem &item, const QStringList &lines);
    // The last picture added, to change; nullptr before the first.
    DocumentItem *lastPicture();
    // The paragraphs of a text item, or the lines of a picture's text; throws AppError.
    QStringList textOf(const DocumentItem &text);
    // Whether forEach reads the alt texts back: only the document part shows them, so the passes
    // that count pages or list pictures need not read a text per picture.
    enum class AltTexts { Read, Skipped };
    // Gives every item in order; throws AppError.
    void forEach(const ooxml::ItemVisitor &visit, AltTexts altTexts = AltTexts::Read);

private:
    struct Record;
    // Writes the items held in memory after those in the file; throws AppError.
    void writeHeld();
    DocumentItem itemOf(const Record &record, AltTexts altTexts);
    qint64 appendText(const QByteArray &bytes);
    QByteArray readText(qint64 offset, qint64 bytes);
    [[noreturn]] void fail(const QFile &file) const;

    QFile m_records;
    QFile m_texts;
    qsizetype m_written = 0;  // records in the file
    qint64 m_textBytes = 0;   // the text file's size
    QList<DocumentItem> m_held; // the items after those written: the last picture first, once there is one
};

} // namespace kestrune
