#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kestrune {

// Reads a picture file's header byte by byte; every failure is an AppError that names the file
// and says where the header broke off.
class PictureHeaderReader
{
public:
    // format names the kind of picture in messages: "JPEG", "PNG".
    PictureHeaderReader(const QString &path, const QString &format);

    void open();
    quint8 byte();
    quint16 bigEndianWord();
    QByteArray bytes(qint64 count);
    void skip(qint64 count);
    [[noreturn]] void fail(const QString &reason) const;

private:
    [[noreturn]] void failTruncated() const;

    QFile m_file;
    QString m_path;
    QString m_format;
};

} // namespace kestrune
