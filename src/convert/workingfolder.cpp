/*
 * Creates the run's private folder in the first usable temporary folder and remembers the
 * candidates after it. spareFolderFor places oversized files in further private folders there,
 * made once per temporary folder and then reused. Each spare file gets its own numbered subfolder,
 * and remove drops the spares before the main folder.
 */
#include "convert/workingfolder.h"

#include "convert/toolpayloads.h"
#include "core/apperror.h"
#include "util/volumeinfo.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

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
    const QString used = QFileInfo(m_folder.path()).absolutePath();
    m_temporaryFolder = QDir::toNativeSeparators(used);
    // Keeps only the candidates after the one used: from A, B, C with the folder made in B, only C
    // is kept.
    bool after = false;
    for (const QString &candidate : temporaryFolders) {
        const QString folder = QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
        if (after)
            m_laterTemporaryFolders.append(folder);
        after = after || folder == used;
    }
}

WorkingFolder::~WorkingFolder() = default;

QString WorkingFolder::spareFolderFor(qint64 bytes)
{
    // Beyond the file, its pages' pictures are written beside the run's other work, not here.
    constexpr qint64 SlackBytes = qint64(16) << 20;
    const auto hasRoom = [bytes](const QString &folder) {
        const qint64 free = freeBytes(folder);
        // Unknown free space (negative) counts as room; otherwise a 100 MiB file needs 116 MiB
        // free.
        return free < 0 || free >= bytes + SlackBytes;
    };
    const auto inFolder = [this](const PrivateFolder &spare) {
        // The counter runs across all spare folders, so names go file1, file2 and so on without
        // repeats.
        const QString path = spare.filePath(QStringLiteral("file%1").arg(++m_spareFoldersMade));
        return QDir().mkdir(path) ? QDir::toNativeSeparators(path) : QString();
    };
    for (const auto &spare : m_spareFolders) {
        if (hasRoom(spare->path()))
            return inFolder(*spare);
    }
    for (const QString &candidate : std::as_const(m_laterTemporaryFolders)) {
        // A candidate already holding a spare folder was found full in the loop above, so it is
        // skipped.
        const bool made = std::any_of(m_spareFolders.cbegin(), m_spareFolders.cend(), [&](const auto &spare) {
            return QFileInfo(spare->path()).absolutePath() == candidate;
        });
        if (made || !QFileInfo(candidate).isDir() || !hasRoom(candidate))
            continue;
        auto spare = std::make_unique<PrivateFolder>(QStringList{candidate}, QStringLiteral("run"));
        if (!spare->isValid())
            continue;
        m_spareFolders.push_back(std::move(spare));
        return inFolder(*m_spareFolders.back());
    }
    return QString();
}

void WorkingFolder::remove()
{
    m_spareFolders.clear();
    m_folder.remove();
}

} // namespace kestrune
