#pragma once

#include <QString>

namespace kestrune {

// The folder that holds the program's data (Samples, HAND-M.CUR, drag.ico), without a trailing
// separator. An installed program keeps its data apart from its executable, in share/kestrune
// beside the bin folder; run from the build folder, the data lies beside the program itself.
QString dataFolderFor(const QString &programDirectory);

} // namespace kestrune
