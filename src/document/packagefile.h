#pragma once

#include "util/workclaim.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <ctime>
#include <memory>
#include <optional>
#include <stop_token>

struct zip;
struct zip_source;

namespace kestrune {

// A zip package written under its final name in one step: it is written as a hidden, claimed
// partial file beside its target (".<name>.kestrune-XXXXXX") and renamed into place on commit(),
// so a failed write leaves an existing file untouched and no partial file behind, and a partial
// file of a process that died is recognised and removed later. Member files are streamed from
// disk only while committing. With SOURCE_DATE_EPOCH set, every entry carries that time.
class PackageFile
{
public:
    // Throws AppError ("Cannot save <path>: <reason>") for every failure.
    explicit PackageFile(const QString &path);
    ~PackageFile();
    PackageFile(const PackageFile &) = delete;
    PackageFile &operator=(const PackageFile &) = delete;

    void addData(const QString &name, const QByteArray &data);
    // A stored member is copied as it is; use it for data that is compressed already (JPEG).
    void addFile(const QString &name, const QString &sourcePath, bool store);
    // Once stop is requested, a commit in progress ends with a failure and leaves nothing behind.
    void abandonOn(std::stop_token stop);
    void commit();

private:
    [[noreturn]] void fail(const QString &reason) const;
    void add(const QString &name, zip_source *source, bool store);
    void applyEntryTime(quint64 index);

    QString m_path;
    std::unique_ptr<PartialFileClaim> m_partial;
    zip *m_archive = nullptr;
    QList<QByteArray> m_buffers; // libzip reads them only in commit()
    std::optional<std::time_t> m_entryTime;
    std::stop_token m_stop;
};

} // namespace kestrune
