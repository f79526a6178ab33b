#pragma once

#include <QByteArray>
#include <QString>

namespace kestrune::test {

// One member of a zip package, read with libzip (not the writer's own library); empty when it
// cannot be read.
QByteArray zipMember(const QString &package, const char *name);

} // namespace kestrune::test
