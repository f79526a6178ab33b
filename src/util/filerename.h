#pragma once

#include <QString>

namespace kestrune {

enum class RenameResult { Renamed, NameTaken, Failed };

// Gives the file at from the name to, but never over an entry that holds that name already: the
// check and the rename are one step, so of two processes that save under one name at once, one
// gets it and the other hears NameTaken, with its file still at from. Where the file system
// cannot rename without replacing, a second name (hard link) does the same, and where it has no
// second names either, the name is first claimed by creating it. Failed with the system's reason
// in *error otherwise.
RenameResult renameWithoutReplacing(const QString &from, const QString &to, QString *error);

} // namespace kestrune
