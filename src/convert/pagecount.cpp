/*
 * Counts a TIFF file's pages by walking its chain of image directories from the header, reading
 * only entry counts and links, never the pictures. TiffReader keeps the byte order and layout that
 * the header chose, so readHeader must run before numberAt or layout give meaningful results.
 * countTiffPages stops at the first link that loops, runs past the file's end or names an empty
 * directory, and records why in broken. A link of 0 ends the chain cleanly.
 */
#include "convert/pagecount.h"

#include "core/nativepath.h"

#include <QFile>

#include <limits>
#include <optional>
#include <unordered_map>

namespace kestrune {

namespace {

// The sizes of a directory's parts in classic TIFF and in BigTIFF.
struct Layout
{
    int countBytes = 2;
    int entryBytes = 12;
    int offsetBytes = 4;
};

constexpr Layout ClassicLayout{2, 12, 4};
constexpr Layout BigLayout{8, 20, 8};

class TiffReader
{
public:
    explicit TiffReader(QFile &file) : m_file(file) {}

    // Reads the header; false when the file is not a TIFF file.
    bool readHeader(quint64 *firstDirectory)
    {
        const QByteArray head = readAt(0, 16);
        if (head.size() < 8 || (!head.startsWith("II") && !head.startsWith("MM")))
            return false;
        m_bigEndian = head.startsWith("MM");
        // Version 42 is classic TIFF, with the first directory's 4-byte offset at byte 4. Version
        // 43 is BigTIFF, whose bytes 4 and 5 must hold 8, the offset size, with the 8-byte offset
        // at byte 8.
        const quint64 version = number(head.mid(2, 2));
        if (version == 42) {
            *firstDirectory = number(head.mid(4, 4));
            return true;
        }
        if (version == 43 && head.size() == 16 && number(head.mid(4, 2)) == 8) {
            m_layout = BigLayout;
            *firstDirectory = number(head.mid(8, 8));
            return true;
        }
        return false;
    }

    const Layout &layout() const { return m_layout; }

    // The number the bytes at offset hold; none when the file ends first.
    std::optional<quint64> numberAt(quint64 offset, int bytes)
    {
        const QByteArray data = readAt(offset, bytes);
        if (data.size() < bytes)
            return std::nullopt;
        return number(data);
    }

private:
    QByteArray readAt(quint64 offset, int bytes)
    {
        // An offset beyond qint64's range cannot be sought; the empty result makes numberAt report
        // that the file ends first.
        if (offset > quint64(std::numeric_limits<qint64>::max()) || !m_file.seek(qint64(offset)))
            return {};
        return m_file.read(bytes);
    }

    quint64 number(const QByteArray &bytes) const
    {
        quint64 value = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            // Bytes are taken lowest first in an "II" file, so the bytes 2A 00 give 42 there,
            // while an "MM" file stores the same value as 00 2A.
            const quint64 byte = quint8(bytes.at(m_bigEndian ? i : bytes.size() - 1 - i));
            value = value << 8 | byte;
        }
        return value;
    }

    QFile &m_file;
    bool m_bigEndian = false;
    Layout m_layout = ClassicLayout;
};

QString endsBefore(int page)
{
    return QStringLiteral("the file ends before page %1").arg(page);
}

} // namespace

PageCount countTiffPages(const QString &path)
{
    PageCount count;
    QFile file;
    QString error;
    // Unbuffered: only a few bytes of each directory are read, far apart.
    if (!openNative(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered, &error))
        return count;
    TiffReader tiff(file);
    quint64 offset = 0;
    if (!tiff.readHeader(&offset))
        return count;
    const quint64 size = quint64(file.size());
    const Layout &layout = tiff.layout();
    std::unordered_map<quint64, int> pageAt; // directory offset -> its page
    while (offset != 0) {
        const int page = count.whole + 1;
        // A directory offset already seen means the chain loops back; without this check the walk
        // would never end.
        if (const auto seen = pageAt.find(offset); seen != pageAt.end()) {
            count.broken = QStringLiteral("page %1's directory is damaged: it leads back to page %2").arg(page).arg(seen->second);
            break;
        }
        const std::optional<quint64> entries = tiff.numberAt(offset, layout.countBytes);
        if (!entries || offset >= size) {
            count.broken = endsBefore(page);
            break;
        }
        if (*entries == 0) {
            count.broken = QStringLiteral("page %1's directory is damaged: it holds nothing").arg(page);
            break;
        }
        const quint64 linkAt = offset + quint64(layout.countBytes) + *entries * quint64(layout.entryBytes);
        // The count is checked against the file size, so a huge count cannot overflow linkAt into
        // a small in-file offset. For example, a classic directory at 8 with 10 entries has its
        // link at 8 + 2 + 120 = 130.
        if (*entries > size / quint64(layout.entryBytes) || linkAt > size) {
            count.broken = endsBefore(page);
            break;
        }
        // The page's entries are whole: it is read even when the link to the next one is cut.
        pageAt.emplace(offset, page);
        count.whole = page;
        const std::optional<quint64> next = tiff.numberAt(linkAt, layout.offsetBytes);
        if (!next) {
            count.broken = endsBefore(page + 1);
            break;
        }
        // Stopping with whole one below int's maximum keeps the next page number, whole + 1,
        // within int.
        if (count.whole == std::numeric_limits<int>::max() - 1)
            break;
        offset = *next;
    }
    return count;
}

int tiffPageCount(const QString &path)
{
    return countTiffPages(path).pages();
}

} // namespace kestrune
