/*
 * Turns the URLs of dragged data into local paths and answers whether any exist.
 */
#include "filelist/droppedpaths.h"

#include "core/nativepath.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

namespace kestrune {

QStringList localPathsOf(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        // Remote URLs are skipped silently.
        if (url.isLocalFile())
            paths.append(pathFromLocalUrl(url));
    }
    return paths;
}

bool carriesLocalFiles(const QMimeData *data)
{
    return !localPathsOf(data).isEmpty();
}

} // namespace kestrune
