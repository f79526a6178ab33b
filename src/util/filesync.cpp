/*
 * Flushes Qt's buffer and then asks the system to put the file on disk, with _commit on Windows
 * and fsync elsewhere.
 */
#include "util/filesync.h"

#include <QFile>

#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kestrune {

QString syncToDisk(QFileDevice &file)
{
    // Qt's buffered bytes must reach the system first, or the sync would miss them.
    if (!file.flush())
        return file.errorString();
#ifdef Q_OS_WIN
    const bool synced = _commit(file.handle()) == 0;
#else
    const bool synced = ::fsync(file.handle()) == 0;
#endif
    return synced ? QString() : qt_error_string(errno);
}

QString syncFileToDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    return syncToDisk(file);
}

} // namespace kestrune
