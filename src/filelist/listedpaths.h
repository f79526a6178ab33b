#pragma once

#include <QString>

namespace kestrune {

// The identity under which the list knows a file: the path with doubled separators and "." and
// ".." steps resolved, letter case counting only where the file system counts it. Two items with
// one identity would put the same pages into a document twice.
QString listedPathIdentity(const QString &path);

// What an adder says when files it was given were in the list already and were passed over.
QString alreadyListedNotice(int count);

} // namespace kestrune
