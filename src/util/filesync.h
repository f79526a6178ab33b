#pragma once

#include <QString>

class QFileDevice;

namespace kestrune {

// Writes what the system still holds of an open file to its disk, so a killed machine keeps every
// byte written so far. Returns the system's reason when it could not, "" when it did.
QString syncToDisk(QFileDevice &file);
// The same for a closed file, by its name.
QString syncFileToDisk(const QString &path);

} // namespace kestrune
