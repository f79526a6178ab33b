#include "document/documentitemfile.h"

#include "core/apperror.h"
#include "core/nativepath.h"

#include <QDir>

#include <type_traits>

namespace kestrune {

// As the item is kept on disk: its values, and its alt text by where it lies in the text file.
// Read back only by the process that wrote it, so its layout is the compiler's.
struct DocumentItemFile::Record
{
    DocumentItemValues values;
    qint64 descriptionOffset;
    qint64 descriptionBytes;
};

namespace {

// Records read at once by forEach.
constexpr qsizetype RecordsPerRead = 1024;

// Appends follow each other at the file's end: a seek there would write out the file's buffer
// for every item, so only a position elsewhere is sought (after the save has read the file).
bool moveToEnd(QFile &file, qint64 end)
{
    return file.pos() == end || file.seek(end);
}

} // namespace

DocumentItemFile::DocumentItemFile(const QString &folder)
    : m_records(folder + QStringLiteral("/items")), m_texts(folder + QStringLiteral("/text"))
{
    for (QFile *file : {&m_records, &m_texts}) {
        if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate))
            fail(*file);
    }
}

void DocumentItemFile::append(const DocumentItem &item, const QStringList &paragraphs)
{
    if (item.kind == DocumentItem::Kind::Picture)
        writeHeld();
    DocumentItem kept = item;
    const QByteArray text = paragraphs.join(QLatin1Char('\n')).toUtf8();
    kept.textOffset = text.isEmpty() ? 0 : appendText(text);
    kept.textBytes = text.size();
    m_held.append(kept);
}

void DocumentItemFile::attachText(DocumentItem &item, const QStringList &lines)
{
    const QByteArray text = lines.join(QLatin1Char('\n')).toUtf8();
    item.textOffset = text.isEmpty() ? 0 : appendText(text);
    item.textBytes = text.size();
}

DocumentItem *DocumentItemFile::lastPicture()
{
    if (m_held.isEmpty() || m_held.first().kind != DocumentItem::Kind::Picture)
        return nullptr;
    return &m_held.first();
}

void DocumentItemFile::writeHeld()
{
    static_assert(std::is_trivially_copyable_v<Record>);
    // One at a time, so an item written before a failure is not written again.
    while (!m_held.isEmpty()) {
        const DocumentItem &item = m_held.first();
        Record record{item, 0, 0};
        if (!item.description.isEmpty()) {
            const QByteArray description = item.description.toUtf8();
            record.descriptionOffset = appendText(description);
            record.descriptionBytes = description.size();
        }
        if (!moveToEnd(m_records, qint64(m_written) * qint64(sizeof(Record)))
            || m_records.write(reinterpret_cast<const char *>(&record), sizeof record) != qint64(sizeof record))
            fail(m_records);
        ++m_written;
        m_held.removeFirst();
    }
}

QStringList DocumentItemFile::textOf(const DocumentItem &text)
{
    if (text.textBytes == 0)
        return {};
    return QString::fromUtf8(readText(text.textOffset, text.textBytes)).split(QLatin1Char('\n'));
}

void DocumentItemFile::forEach(const ooxml::ItemVisitor &visit, AltTexts altTexts)
{
    QList<Record> records;
    for (qsizetype first = 0; first < m_written; first += RecordsPerRead) {
        records.resize(std::min(RecordsPerRead, m_written - first));
        const qint64 bytes = qint64(records.size()) * qint64(sizeof(Record));
        if (!m_records.seek(qint64(first) * qint64(sizeof(Record)))
            || m_records.read(reinterpret_cast<char *>(records.data()), bytes) != bytes)
            fail(m_records);
        for (const Record &record : std::as_const(records))
            visit(itemOf(record, altTexts));
    }
    for (const DocumentItem &item : std::as_const(m_held))
        visit(item);
}

DocumentItem DocumentItemFile::itemOf(const Record &record, AltTexts altTexts)
{
    DocumentItem item;
    static_cast<DocumentItemValues &>(item) = record.values;
    if (altTexts == AltTexts::Read && record.descriptionBytes > 0)
        item.description = QString::fromUtf8(readText(record.descriptionOffset, record.descriptionBytes));
    return item;
}

qint64 DocumentItemFile::appendText(const QByteArray &bytes)
{
    const qint64 offset = m_textBytes;
    if (!moveToEnd(m_texts, offset) || m_texts.write(bytes) != bytes.size())
        fail(m_texts);
    m_textBytes += bytes.size();
    return offset;
}

QByteArray DocumentItemFile::readText(qint64 offset, qint64 bytes)
{
    QByteArray text;
    if (m_texts.seek(offset))
        text = m_texts.read(bytes);
    if (text.size() != bytes)
        fail(m_texts);
    return text;
}

void DocumentItemFile::fail(const QFile &file) const
{
    throw AppError(ErrorNumber::PathFileAccess,
                   QStringLiteral("Cannot keep the document's pages in %1: %2")
                       .arg(QDir::toNativeSeparators(shownPath(file.fileName())), file.errorString()));
}

} // namespace kestrune
