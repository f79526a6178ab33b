#pragma once

#include "util/workclaim.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <stop_token>

class QIODevice;

namespace kestrune {

// A zip package written member after member as its content arrives, under a hidden, claimed
// partial name (".<name>.kestrune-XXXXXX") beside the name it is meant for, and renamed into place
// on commit(): a failed write leaves an existing file untouched and no partial file behind, and a
// partial file of a process that died is recognised and removed later. Members are written once,
// CRC computed on the way, with zip64 where a member or the package outgrows 4 GB or the members
// outnumber what the classic end record can count. Every member is
// dated SOURCE_DATE_EPOCH where it is set, else 1 January 1980 as Word dates its own, so a
// document's bytes depend on its content.
class PackageFile
{
public:
    // path: the name the package is meant to get. Throws AppError ("Cannot save <path>: <reason>")
    // for every failure, here and below.
    explicit PackageFile(const QString &path);
    // A package not committed is removed.
    ~PackageFile();
    PackageFile(const PackageFile &) = delete;
    PackageFile &operator=(const PackageFile &) = delete;

    // Where the package is being written and what it is meant to be called.
    const QString &plannedPath() const { return m_path; }

    void addData(const QString &name, const QByteArray &data);
    // A stored member is copied as it is; use it for data that is compressed already (JPEG, PNG).
    void addFile(const QString &name, const QString &sourcePath, bool store);
    // A deflated member written by write into the device it is given; write returns false on failure.
    void addStream(const QString &name, const std::function<bool(QIODevice *)> &write);
    // Once stop is requested, a commit in progress ends with a failure and leaves nothing behind.
    void abandonOn(std::stop_token stop) { m_stop = std::move(stop); }
    // The commit waits until the package is on the disk before it gives it its name, so that no
    // crash can leave the name on an empty or partly written file. A large package is written out
    // while it grows, so that little is left to wait for then.
    void syncBeforeNaming() { m_sync = true; }
    // Gives the next name to try when a file holds taken; "" to try no other.
    using NameChooser = std::function<QString(const QString &taken)>;

    // Ends the package and gives it the name path: a rename when it lies on the same file system,
    // else a copy under a claimed partial name beside path, then renamed. Without nextName a file
    // that holds path is replaced. With it, nothing is ever replaced: the package takes the first
    // free name of path and those nextName gives, each claimed at the moment of the rename, and
    // none when nextName gives "" (the package is removed then). Returns the name it got, "" for none.
    QString commit(const QString &path, const NameChooser &nextName = {});

private:
    [[noreturn]] void fail(const QString &reason) const;
    void openMember(const QString &name, bool store, bool large);
    void writeMember(const char *data, qint64 size);
    void closeMember();
    void startWriteback();

    QString m_path;
    std::unique_ptr<PartialFileClaim> m_partial;
    void *m_zip = nullptr;
    quint64 m_entries = 0;
    std::stop_token m_stop;
    bool m_sync = false;
    qint64 m_unsyncedBytes = 0; // written since the last writeback was asked for
    int m_writebackHandle = -1; // the partial file, read-only, for asking for its writeback
};

} // namespace kestrune
