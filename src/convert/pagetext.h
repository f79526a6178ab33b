#pragma once

#include "document/pagewords.h"

#include <QString>
#include <QStringList>

namespace kestrune {

// The paragraphs of a page's recognised text from the converter's file (UTF-8, one paragraph a
// line), with characters a document cannot hold left out and empty lines dropped. Throws AppError
// when the file cannot be read.
QStringList readPageText(const QString &path);

// Where the page's recognised words stand on its picture, from the converter's words file, with
// characters a document cannot hold left out and words left empty dropped. Throws AppError when
// the file cannot be read or is not such a file.
PageWords readPageWords(const QString &path);

} // namespace kestrune
