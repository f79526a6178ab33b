/*
 * Checks in turn that documents can be written into the folder: it exists, it is a folder, a probe
 * file can be made there, and it has room; the first failure's text is returned.
 */
#include "util/outputfolder.h"

#include "util/volumeinfo.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>

namespace kestrune {

QString outputFolderProblem(const QString &folder, qint64 bytesNeeded)
{
    const QFileInfo info(folder);
    if (!info.exists())
        return systemErrorText(ENOENT);
    if (!info.isDir())
        return QStringLiteral("is not a folder");
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".kestrune-probe-XXXXXX")));
    if (!probe.open())
        return probe.errorString();
    // A room of -1, meaning the size is unknown, lets the check pass.
    const qint64 room = freeBytes(folder);
    if (room >= 0 && room < bytesNeeded)
        return systemErrorText(ENOSPC);
    return {};
}

} // namespace kestrune
