#include "convert/workingfolder.h"

#include "core/apperror.h"
#include "util/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kestrune {

QString temporaryFolder(Platform &platform)
{
    const QString temp = platform.environment(QStringLiteral("TEMP"));
    const QString folder = FolderExists(temp) ? QFileInfo(temp).absoluteFilePath() : QDir::tempPath();
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

namespace {

QString workingFolderTemplate(Platform &platform)
{
    QString base = temporaryFolder(platform);
    if (!base.endsWith(pathSeparator()))
        base.append(pathSeparator());
    return base + QStringLiteral("kestrune-XXXXXX");
}

} // namespace

WorkingFolder::WorkingFolder(Platform &platform)
    : m_dir(workingFolderTemplate(platform))
{
    if (!m_dir.isValid()) {
        throw AppError(ErrorNumber::PathFileAccess,
                       QStringLiteral("Cannot create a working folder in %1: %2")
                           .arg(temporaryFolder(platform), m_dir.errorString()));
    }
    m_path = QDir::toNativeSeparators(m_dir.path());
    // mkdtemp already gives 0700; stating it keeps the rule where the platform differs.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

WorkingFolder::~WorkingFolder()
{
    remove();
}

void WorkingFolder::remove()
{
    if (m_dir.isValid())
        m_dir.remove();
}

} // namespace kestrune
