#pragma once

#include "platform/platform.h"
#include "util/privatefolder.h"

#include <QString>
#include <QStringList>

namespace kestrune {

// The private folder of one conversion run, created afresh with a unique name and owner-only
// permissions, so nothing another user or an earlier run left in the shared temporary folder can
// be picked up. It goes into the environment's "TEMP" when that names a folder where it can be
// made, else into the platform's temporary folder, else into the system's. Working folders of
// runs whose process has ended are removed there first. Removed with everything in it when the
// run ends.
class WorkingFolder
{
public:
    // Throws AppError when no folder can be made in any of the temporary folders.
    explicit WorkingFolder(Platform &platform);
    // The same in the first of the given folders where it works.
    explicit WorkingFolder(const QStringList &temporaryFolders);

    WorkingFolder(const WorkingFolder &) = delete;
    WorkingFolder &operator=(const WorkingFolder &) = delete;

    // Native path without a trailing separator.
    const QString &path() const { return m_path; }
    void remove();

private:
    PrivateFolder m_folder;
    QString m_path;
};

} // namespace kestrune
