#pragma once

#include <QString>
#include <QtGlobal>

namespace kestrune {

// The most entries the classic end of central directory record can count; a package of this many
// or more says 0xFFFF there, and its readers take the count from the Zip64 end records.
constexpr quint64 ClassicZipEntryLimit = 0xffff;

// Gives the closed zip package at path the Zip64 end of central directory record and its locator
// when it holds entries >= ClassicZipEntryLimit and its writer left them out (minizip writes them
// only for offsets past 4 GB, so a package of many small members would not open). The classic end
// record, which must stay last, is written anew after them. False with the reason in *error when
// the file cannot be read or written, or does not end in the record this expects.
bool addZip64EndRecords(const QString &path, quint64 entries, QString *error);

} // namespace kestrune
