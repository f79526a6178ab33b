#pragma once

#include <QStringList>

class QMimeData;

namespace kestrune {

// True when dragged data offers at least one local file or folder.
bool carriesLocalFiles(const QMimeData *data);
// The local paths a drop carries, native separators, in the drop's own order.
QStringList localPathsOf(const QMimeData *data);

} // namespace kestrune
