#pragma once

#include <QStringList>

namespace kestrune {

// Page image names ("image1.jpg", "image10.jpg", ...) ordered by their number, so page 10
// follows page 9 whatever order the directory listing gives.
QStringList pagesInNumberOrder(QStringList names);

} // namespace kestrune
