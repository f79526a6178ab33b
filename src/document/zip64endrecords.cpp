/*
 * Appends the Zip64 end records to a finished zip package whose entry count does not fit its
 * classic end record. It reads the package's last 42 bytes and checks that they end in a classic
 * end record with no comment. It stops early when a Zip64 locator already stands before that
 * record. Otherwise it writes the Zip64 end record, its locator and a copy of the classic record,
 * with both counts set to 0xFFFF, over the old classic record, so the file grows by 76 bytes.
 */
#include "document/zip64endrecords.h"

#include "core/nativepath.h"

#include <QByteArray>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace kestrune {

namespace {

constexpr quint32 EndSignature = 0x06054b50;
constexpr quint32 Zip64EndSignature = 0x06064b50;
constexpr quint32 Zip64LocatorSignature = 0x07064b50;
constexpr qint64 EndBytes = 22;        // the classic end record without a comment
constexpr qint64 Zip64EndBytes = 56;
constexpr qint64 Zip64LocatorBytes = 20;
constexpr quint16 Zip64Version = 45;   // 4.5: the version that brought Zip64

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};

void append16(QByteArray &bytes, quint16 value)
{
    char le[2];
    qToLittleEndian(value, le);
    bytes.append(le, 2);
}

void append32(QByteArray &bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

void append64(QByteArray &bytes, quint64 value)
{
    char le[8];
    qToLittleEndian(value, le);
    bytes.append(le, 8);
}

// Seeks with 64-bit offsets on Windows and POSIX, so a package past 2 GB can still be reached.
int seekTo(std::FILE *file, qint64 offset, int origin)
{
#ifdef Q_OS_WIN
    return _fseeki64(file, offset, origin);
#else
    return ::fseeko(file, off_t(offset), origin);
#endif
}

qint64 position(std::FILE *file)
{
#ifdef Q_OS_WIN
    return _ftelli64(file);
#else
    return qint64(::ftello(file));
#endif
}

// Stores the reason and returns false, so each failure takes a single return statement.
bool failed(QString *error, const QString &reason)
{
    *error = reason;
    return false;
}

} // namespace

bool addZip64EndRecords(const QString &path, quint64 entries, QString *error)
{
    if (entries < ClassicZipEntryLimit)
        return true;
    // The file is opened for update in binary mode, so the write in place keeps every byte before
    // the end record.
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(pathBytes(path).constData(), "r+b"));
    if (!file)
        return failed(error, qt_error_string(errno));
    if (seekTo(file.get(), 0, SEEK_END) != 0)
        return failed(error, qt_error_string(errno));
    const qint64 size = position(file.get());
    // The read takes the classic record plus the 20 bytes in front of it, where a locator would
    // stand.
    if (size < EndBytes + Zip64LocatorBytes)
        return failed(error, QStringLiteral("the package has no end record"));
    QByteArray tail(EndBytes + Zip64LocatorBytes, Qt::Uninitialized);
    if (seekTo(file.get(), size - tail.size(), SEEK_SET) != 0
        || std::fread(tail.data(), 1, std::size_t(tail.size()), file.get()) != std::size_t(tail.size()))
        return failed(error, qt_error_string(errno));
    // A nonzero comment length at offset 20 means the record is not the file's last bytes, so the
    // file is refused.
    const char *end = tail.constData() + Zip64LocatorBytes;
    if (qFromLittleEndian<quint32>(end) != EndSignature || qFromLittleEndian<quint16>(end + 20) != 0)
        return failed(error, QStringLiteral("the package does not end in its end record"));
    // Written already where the writer found an offset that needed them.
    if (qFromLittleEndian<quint32>(tail.constData()) == Zip64LocatorSignature)
        return true;
    // These two fields hold the central directory's size and its start, and both are copied into
    // the Zip64 record.
    const quint32 directoryBytes = qFromLittleEndian<quint32>(end + 12);
    const quint32 directoryOffset = qFromLittleEndian<quint32>(end + 16);
    // The new records start where the classic record stood. For a 1000-byte file, the Zip64 record
    // goes at 978, the locator at 1034 and the classic record at 1054.
    const qint64 zip64EndOffset = size - EndBytes;

    QByteArray records;
    append32(records, Zip64EndSignature);
    append64(records, quint64(Zip64EndBytes - 12)); // the size of the rest of this record
    append16(records, Zip64Version);                // made by
    append16(records, Zip64Version);                // needed to extract
    append32(records, 0);                           // this disk
    append32(records, 0);                           // the disk where the central directory starts
    append64(records, entries);                     // on this disk
    append64(records, entries);                     // in all
    append64(records, directoryBytes);
    append64(records, directoryOffset);
    append32(records, Zip64LocatorSignature);
    append32(records, 0);                           // the disk of the Zip64 end record
    append64(records, quint64(zip64EndOffset));
    append32(records, 1);                           // disks in all
    records.append(end, EndBytes);                  // the classic record, its count saying 0xFFFF
    // Offsets 8 and 10 are the entry counts on this disk and in all.
    qToLittleEndian<quint16>(quint16(ClassicZipEntryLimit), records.data() + records.size() - EndBytes + 8);
    qToLittleEndian<quint16>(quint16(ClassicZipEntryLimit), records.data() + records.size() - EndBytes + 10);

    // Cleared so that the reason reported comes from the seek, write or flush below.
    errno = 0;
    if (seekTo(file.get(), zip64EndOffset, SEEK_SET) != 0
        || std::fwrite(records.constData(), 1, std::size_t(records.size()), file.get()) != std::size_t(records.size())
        || std::fflush(file.get()) != 0)
        return failed(error, qt_error_string(errno));
    return true;
}

} // namespace kestrune
