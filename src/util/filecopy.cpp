#include "util/filecopy.h"

#include "util/paths.h"

#include <QFile>
#include <QFileInfo>

namespace kestrune {

void CopyFileChecked(const QString &source, const QString &destination)
{
    if (source.trimmed().isEmpty() || destination.trimmed().isEmpty())
        return;
    const QString from = CleanPath(source);
    const QString to = CleanPath(destination);
    // "?" and "*" are not treated as a pattern: where file names may hold them they name one
    // file, and where they may not, a pattern never passes the existence test below anyway.
    if (FileExistsOnDisk(from) && FolderExists(FolderOfPath(to)))
        CopyFileFso(from, to);
}

void moveFileChecked(const QString &source, const QString &destination)
{
    if (source.trimmed().isEmpty() || destination.trimmed().isEmpty())
        return;
    const QString from = CleanPath(source);
    const QString to = CleanPath(destination);
    if (!FileExistsOnDisk(from) || !FolderExists(FolderOfPath(to)) || isSameFile(from, to))
        return;
    const QFileInfo target(to);
    if (target.isDir())
        return;
    if (target.exists() || target.isSymLink())
        ForceDeleteFile(to);
    // Across file systems QFile copies and then removes the source by itself.
    QFile::rename(from, to);
}

void CopyFileFso(const QString &source, const QString &destination)
{
    const QFileInfo target(destination);
    // Replacing the destination first would destroy a source that is the destination itself.
    if (target.isDir() || isSameFile(source, destination))
        return;
    if (target.exists() || target.isSymLink())
        ForceDeleteFile(destination);
    QFile::copy(source, destination);
}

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

bool isSameFile(const QString &first, const QString &second)
{
    const QString canonical = QFileInfo(first).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(second).canonicalFilePath();
}

} // namespace kestrune
