#pragma once

#include <QString>

namespace kestrune {

// Why documents cannot be saved into folder, in the system's words ("No such file or directory",
// "is not a folder", "Permission denied", "No space left on device"); "" when they can. A probe
// file is made and removed, which also finds a read-only mount or a full quota that the folder's
// permissions do not show. bytesNeeded is the least room the first document needs.
QString outputFolderProblem(const QString &folder, qint64 bytesNeeded = 0);

} // namespace kestrune
