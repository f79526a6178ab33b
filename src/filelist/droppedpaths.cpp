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
        // The path's own bytes, percent-encoded in the address: a name that is not UTF-8 stays whole.
        if (url.isLocalFile())
            paths.append(pathFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())));
    }
    return paths;
}

bool carriesLocalFiles(const QMimeData *data)
{
    return !localPathsOf(data).isEmpty();
}

} // namespace kestrune
