#include "util/filecopy.h"

#include <QFile>

namespace kestrune {

bool copyWorkFile(const QString &source, const QString &destination, QString *error)
{
    constexpr qint64 ChunkBytes = 1 << 20;
    QFile from(source);
    QFile to(destination);
    const auto failed = [&](const QFile &file) {
        *error = file.errorString();
        // Only a file this copy made is removed, never one that was there before.
        if (to.isOpen()) {
            to.close();
            to.remove();
        }
        return false;
    };
    if (!from.open(QIODevice::ReadOnly))
        return failed(from);
    if (!to.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failed(to);
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    for (qint64 read = 0; (read = from.read(chunk.data(), ChunkBytes)) != 0;) {
        if (read < 0)
            return failed(from);
        if (to.write(chunk.constData(), read) != read)
            return failed(to);
    }
    if (!to.flush())
        return failed(to);
    to.close();
    return true;
}

} // namespace kestrune
