#pragma once

#include "platform/platform.h"
#include "util/privatefolder.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kestrune {

// The private folder of one conversion run, created afresh with a unique name and owner-only
// permissions, so nothing another user or an earlier run left in the shared temporary folder can
// be picked up. It goes into the environment's "TEMP" when that names a folder where the run can
// work (one can be made there, and the converter can run from it: toolFolderProblem), else into
// the platform's temporary folder, else into the system's. Working folders of runs whose process
// has ended are removed there first. Removed with everything in it when the run ends.
class WorkingFolder
{
public:
    // Throws AppError naming each temporary folder and why it could not serve when none can.
    explicit WorkingFolder(Platform &platform);
    // The same in the first of the given folders where it works.
    explicit WorkingFolder(const QStringList &temporaryFolders);
    ~WorkingFolder();

    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    // Native path without a trailing separator.
    const QString &path() const { return m_path; }
    // The temporary folder it was made in, native, without a trailing separator.
    const QString &temporaryFolder() const { return m_temporaryFolder; }
    // The temporary folders passed over before it, each as "<folder> (<reason>)".
    const QStringList &passedOver() const { return m_folder.passedOver(); }
    // The run may leave a partial document in folder: should it die, the next run removes that.
    void recordOutputFolder(const QString &folder) { m_folder.recordPartialFilesIn(folder); }
    // A new, empty folder for a file too large for this one: in the first temporary folder after
    // this one's with room for bytes. Native path; "" when none has room. Removed with this one.
    QString spareFolderFor(qint64 bytes);
    void remove();

private:
    PrivateFolder m_folder;
    QString m_path;
    QString m_temporaryFolder;
    // The temporary folders after the one this folder is in, in the order to try.
    QStringList m_laterTemporaryFolders;
    std::vector<std::unique_ptr<PrivateFolder>> m_spareFolders;
    int m_spareFoldersMade = 0;
};

} // namespace kestrune
