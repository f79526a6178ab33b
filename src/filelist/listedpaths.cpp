/*
 * Derives the key that tells listed files apart, and words the notice for files passed over.
 */
#include "filelist/listedpaths.h"

#include <QDir>

namespace kestrune {

QString listedPathIdentity(const QString &path)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    return clean;
}

QString alreadyListedNotice(int count)
{
    // A count of one takes the singular wording.
    if (count == 1)
        return QStringLiteral("1 file was already in the list and was not added again");
    return QStringLiteral("%1 files were already in the list and were not added again").arg(count);
}

} // namespace kestrune
