#pragma once

#include <QString>

class QFileDevice;

namespace kestrune {

// Writes what the system still holds of an open file to its disk, so a killed machine keeps every
// byte written so far. Returns the system's reason when it could not, "" when it did.
QString syncToDisk(QFileDevice &file);

} // namespace kestrune
