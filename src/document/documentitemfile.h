#pragma once

#include "document/ooxmlparts.h"

#include <QFile>
#include <QStringList>

namespace kestrune {

// The items of an open document, kept in two files of a staging folder until the save: one
// fixed-size record per item, and the texts (paragraphs, alt texts) beside them. A document of a
// hundred thousand pages then costs no more memory than one of ten.
class DocumentItemFile
{
public:
    // Makes both files afresh in folder; throws AppError saying why it cannot.
    explicit DocumentItemFile(const QString &folder);

    qsizetype size() const { return m_count; }
    // Adds an item with its paragraphs (for text) and its alt text; throws AppError.
    void append(const DocumentItem &item, const QStringList &paragraphs = {});
    // Writes the item over the one at index, its new alt text after the texts; throws AppError.
    void replace(qsizetype index, const DocumentItem &item);
    // The paragraphs of a text item; throws AppError.
    QStringList textOf(const DocumentItem &text);
    // Whether forEach reads the alt texts back: only the document part shows them, so the passes
    // that count pages or list pictures need not read a text per picture.
    enum class AltTexts { Read, Skipped };
    // Gives every item in order; throws AppError.
    void forEach(const ooxml::ItemVisitor &visit, AltTexts altTexts = AltTexts::Read);

private:
    struct Record;
    Record recordOf(const DocumentItem &item);
    void writeRecord(qsizetype index, const Record &record);
    DocumentItem itemOf(const Record &record, AltTexts altTexts);
    qint64 appendText(const QByteArray &bytes);
    QByteArray readText(qint64 offset, qint64 bytes);
    [[noreturn]] void fail(const QFile &file) const;

    QFile m_records;
    QFile m_texts;
    qsizetype m_count = 0;
};

} // namespace kestrune
