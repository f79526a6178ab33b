#include "convert/workingfolder.h"

#include "convert/toolpayloads.h"
#include "core/apperror.h"

#include <QDir>
#include <QFileInfo>

namespace kestrune {

WorkingFolder::WorkingFolder(Platform &platform)
    : WorkingFolder(temporaryFolderCandidates(platform.environment(QStringLiteral("TEMP"))))
{
}

WorkingFolder::WorkingFolder(const QStringList &temporaryFolders)
    : m_folder(temporaryFolders, QStringLiteral("run"), toolFolderProblem)
{
    if (!m_folder.isValid())
        throw AppError(ErrorNumber::PathFileAccess,
                       QStringLiteral("Cannot create a working folder %1").arg(m_folder.errorString()));
    m_path = QDir::toNativeSeparators(m_folder.path());
    m_temporaryFolder = QDir::toNativeSeparators(QFileInfo(m_folder.path()).absolutePath());
}

void WorkingFolder::remove()
{
    m_folder.remove();
}

} // namespace kestrune
