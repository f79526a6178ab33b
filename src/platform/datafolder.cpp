#include "platform/datafolder.h"

#include <QDir>
#include <QFileInfo>

namespace kestrune {

QString dataFolderFor(const QString &programDirectory)
{
    // The build system passes the installed data folder relative to the installed program.
    const QString installed =
        QDir::cleanPath(QDir(programDirectory).filePath(QStringLiteral(KESTRUNE_INSTALLED_DATA_DIR)));
    const QString folder = QFileInfo(installed).isDir() ? installed : QDir::cleanPath(programDirectory);
    return QDir::toNativeSeparators(folder);
}

} // namespace kestrune
