/*
 * Wraps a QFile for reading picture headers. open must be called before any read. Each read that
 * gets fewer bytes than asked throws an AppError that names the file and the format's header, so
 * callers parse without checking lengths.
 */
#include "document/pictureheaderreader.h"

#include "core/apperror.h"

#include <QDir>

namespace kestrune {

PictureHeaderReader::PictureHeaderReader(const QString &path, const QString &format)
    : m_file(path), m_path(path), m_format(format)
{
}

void PictureHeaderReader::open()
{
    // A missing file is reported as not found, an existing but unreadable one as permission
    // denied.
    if (!m_file.open(QIODevice::ReadOnly))
        throw AppError(m_file.exists() ? ErrorNumber::PermissionDenied : ErrorNumber::FileNotFound,
                       QStringLiteral("Cannot read the picture %1: %2")
                           .arg(QDir::toNativeSeparators(m_path), m_file.errorString()));
}

quint8 PictureHeaderReader::byte()
{
    char c = 0;
    if (!m_file.getChar(&c))
        failTruncated();
    return static_cast<quint8>(c);
}

quint16 PictureHeaderReader::bigEndianWord()
{
    // The high byte is read in its own statement so the two reads keep their order; bytes 0x01
    // 0x2C give 300.
    const quint16 high = byte();
    return quint16(high << 8 | byte());
}

QByteArray PictureHeaderReader::bytes(qint64 count)
{
    const QByteArray data = m_file.read(count);
    if (data.size() != count)
        failTruncated();
    return data;
}

void PictureHeaderReader::skip(qint64 count)
{
    // skip returns fewer than count when the file ends early.
    if (m_file.skip(count) != count)
        failTruncated();
}

void PictureHeaderReader::fail(const QString &reason) const
{
    throw AppError(ErrorNumber::InvalidCall,
                   QStringLiteral("Cannot read the picture %1: %2").arg(QDir::toNativeSeparators(m_path), reason));
}

void PictureHeaderReader::failTruncated() const
{
    fail(QStringLiteral("the file ends inside the %1 header").arg(m_format));
}

} // namespace kestrune
