#pragma once

#include <QString>

namespace kestrune {

// Copies source to a new file at destination for the program's own short-lived use (a working
// copy, a staged picture). Unlike QFile::copy it does not wait until the copy is on the disk: the
// file is gone again within the run, and a wait per file is a disk's seek time. Where the file
// system can, the copy shares the source's blocks (a reflink) or is made inside the kernel. False
// with the reason in *error when the copy cannot be made; nothing of it is then left behind.
bool copyWorkFile(const QString &source, const QString &destination, QString *error);

// Makes destination a new name of source for reading only: a hard link where the file system
// allows one; a symbolic link to source where a copy would not fit and source lies on a disk of
// this machine; else as copyWorkFile. Whoever uses destination must
// never write to it, since it may be the source itself; removing it never touches the source.
bool shareWorkFile(const QString &source, const QString &destination, QString *error);

// Whether shareWorkFile can give source a second name in folder: by a link, or by a copy for
// which folder has room. False only for a file on a network disk too large for folder.
bool fitsAsWorkFile(const QString &source, const QString &folder);

} // namespace kestrune
