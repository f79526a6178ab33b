#include "document/packagefile.h"

#include "core/apperror.h"
#include "core/nativepath.h"
#include "document/documenttime.h"
#include "document/zip64endrecords.h"
#include "util/filecopy.h"
#include "util/filesync.h"
#include "util/filerename.h"
#include "util/volumeinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <minizip/zip.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <filesystem>
#include <system_error>
#endif

namespace kestrune {

namespace {

// A member this large needs zip64 fields in its own header.
constexpr qint64 Zip32Limit = 0xffffffffLL;
constexpr qint64 ChunkBytes = 1 << 20;
// How much of a package that is to be synced is written before the system is asked to write it out.
constexpr qint64 WritebackBytes = 4 << 20;

// Renames over an existing file in one step, as a save replaces an earlier document.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_UNIX
    if (std::rename(pathBytes(from).constData(), pathBytes(to).constData()) == 0)
        return true;
    *error = qt_error_string(errno);
    return false;
#else
    std::error_code code;
    std::filesystem::rename(std::filesystem::path(from.toStdWString()), std::filesystem::path(to.toStdWString()), code);
    *error = QString::fromStdString(code.message());
    return !code;
#endif
}

// Why the zip library failed: for a failed write or close the system's error, which a short
// write into a full disk does not always leave behind.
QString zipFailure(int result, int error, const QString &target)
{
    if (result != ZIP_ERRNO)
        return QStringLiteral("zip error %1").arg(result);
    return shortWriteText(error, QFileInfo(target).absolutePath(), QStringLiteral("the write was cut short"));
}

// Writes what a QIODevice user writes into the member that is open in the package.
class MemberDevice : public QIODevice
{
public:
    explicit MemberDevice(const std::function<void(const char *, qint64)> &write) : m_write(write)
    {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        m_write(data, size);
        return size;
    }

private:
    std::function<void(const char *, qint64)> m_write;
};

} // namespace

PackageFile::PackageFile(const QString &path) : m_path(path)
{
    const QFileInfo target(path);
    QString error;
    m_partial = PartialFileClaim::make(target.absolutePath(), target.fileName(), &error);
    if (!m_partial)
        fail(QStringLiteral("cannot write a temporary file in %1: %2")
                 .arg(QDir::toNativeSeparators(target.absolutePath()), error));
    m_zip = zipOpen64(pathBytes(m_partial->path()).constData(), APPEND_STATUS_CREATE);
    if (!m_zip)
        fail(QStringLiteral("cannot write %1").arg(QDir::toNativeSeparators(m_partial->path())));
}

PackageFile::~PackageFile()
{
    // The claim removes the partial file; a committed one has moved on.
    if (m_zip)
        zipClose(m_zip, nullptr);
#ifdef Q_OS_LINUX
    if (m_writebackHandle >= 0)
        ::close(m_writebackHandle);
#endif
}

void PackageFile::startWriteback()
{
    m_unsyncedBytes = 0;
#ifdef Q_OS_LINUX
    if (m_writebackHandle < 0)
        m_writebackHandle = ::open(pathBytes(m_partial->path()).constData(), O_RDONLY | O_CLOEXEC);
    // Only a start: the commit's sync says whether the writing succeeded.
    if (m_writebackHandle >= 0)
        ::sync_file_range(m_writebackHandle, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void PackageFile::openMember(const QString &name, bool store, bool large)
{
    if (!m_zip)
        fail(QStringLiteral("the package is closed"));
    zip_fileinfo info{};
    info.tmz_date.tm_mday = 1;
    info.tmz_date.tm_year = 1980;
    // A zip entry holds a wall-clock time; SOURCE_DATE_EPOCH's is stored as it reads in UTC, so
    // every machine writes the same bytes. Times before 1980 cannot be held and stay at its start.
    if (const std::optional<QDateTime> fixed = sourceDateEpoch(); fixed && fixed->date().year() >= 1980) {
        const QDateTime utc = fixed->toUTC();
        info.tmz_date.tm_year = uInt(utc.date().year());
        info.tmz_date.tm_mon = uInt(utc.date().month() - 1);
        info.tmz_date.tm_mday = uInt(utc.date().day());
        info.tmz_date.tm_hour = uInt(utc.time().hour());
        info.tmz_date.tm_min = uInt(utc.time().minute());
        info.tmz_date.tm_sec = uInt(utc.time().second());
    }
    const int result = zipOpenNewFileInZip64(m_zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                             store ? 0 : Z_DEFLATED, store ? 0 : Z_DEFAULT_COMPRESSION, large ? 1 : 0);
    if (result != ZIP_OK)
        fail(QStringLiteral("cannot add %1 (error %2)").arg(name).arg(result));
    ++m_entries;
}

void PackageFile::writeMember(const char *data, qint64 size)
{
    m_unsyncedBytes += size;
    while (size > 0) {
        const unsigned part = unsigned(std::min<qint64>(size, std::numeric_limits<int>::max()));
        const int result = zipWriteInFileInZip(m_zip, data, part);
        if (result != ZIP_OK)
            fail(zipFailure(result, errno, m_path));
        data += part;
        size -= part;
    }
}

void PackageFile::closeMember()
{
    const int result = zipCloseFileInZip(m_zip);
    if (result != ZIP_OK)
        fail(zipFailure(result, errno, m_path));
    // Small documents are left whole to the commit's sync: many small writes cost more than one.
    if (m_sync && m_unsyncedBytes >= WritebackBytes)
        startWriteback();
}

void PackageFile::addData(const QString &name, const QByteArray &data)
{
    openMember(name, false, data.size() >= Zip32Limit);
    writeMember(data.constData(), data.size());
    closeMember();
}

void PackageFile::addFile(const QString &name, const QString &sourcePath, bool store)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(sourcePath), source.errorString()));
    openMember(name, store, source.size() >= Zip32Limit);
    QByteArray chunk(std::min<qint64>(ChunkBytes, std::max<qint64>(source.size(), 1)), Qt::Uninitialized);
    for (qint64 read = 0; (read = source.read(chunk.data(), chunk.size())) != 0;) {
        if (read < 0)
            fail(QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(sourcePath), source.errorString()));
        writeMember(chunk.constData(), read);
    }
    closeMember();
}

void PackageFile::addStream(const QString &name, const std::function<bool(QIODevice *)> &write)
{
    openMember(name, false, false);
    MemberDevice device([this](const char *data, qint64 size) { writeMember(data, size); });
    if (!write(&device))
        fail(QStringLiteral("cannot write %1").arg(name));
    closeMember();
}

QString PackageFile::commit(const QString &path, const NameChooser &nextName)
{
    const int result = zipClose(m_zip, nullptr);
    m_zip = nullptr;
    if (result != ZIP_OK)
        fail(zipFailure(result, errno, m_path));
    QString from = m_partial->path();
    QString error;
    if (!addZip64EndRecords(from, m_entries, &error))
        fail(error);
    m_path = path;
    // A package meant for another folder moves over: at once on the same file system, else copied
    // beside its target first, so the rename into place stays one step.
    std::unique_ptr<PartialFileClaim> moved;
    const QFileInfo target(path);
    if (m_partial->folder() != target.absolutePath()) {
        moved = PartialFileClaim::make(target.absolutePath(), target.fileName(), &error);
        if (!moved)
            fail(QStringLiteral("cannot write a temporary file in %1: %2")
                     .arg(QDir::toNativeSeparators(target.absolutePath()), error));
        if (!replaceFile(from, moved->path(), &error) && !copyWorkFile(from, moved->path(), &error))
            fail(error);
        from = moved->path();
    }
    if (!nextName) {
        // A replaced document keeps the permissions its owner gave it.
        struct stat replaced;
        if (::stat(pathBytes(path).constData(), &replaced) == 0 && S_ISREG(replaced.st_mode))
            ::chmod(pathBytes(from).constData(), replaced.st_mode & 0777);
    }
    if (m_sync) {
        if (const QString reason = syncFileToDisk(from); !reason.isEmpty())
            fail(reason);
    }
    // The last moment a stop can keep the earlier document: the claims remove what was written.
    if (m_stop.stop_requested())
        fail(QStringLiteral("the save was stopped"));
    if (!nextName) {
        if (!replaceFile(from, path, &error))
            fail(error);
        return path;
    }
    // Whoever renames first has the name: a name taken since it was chosen is never replaced.
    for (QString name = path; !name.isEmpty(); name = nextName(name)) {
        m_path = name;
        switch (renameWithoutReplacing(from, name, &error)) {
        case RenameResult::Renamed:
            return name;
        case RenameResult::NameTaken:
            break;
        case RenameResult::Failed:
            fail(error);
        }
    }
    m_path = path;
    return QString();
}

void PackageFile::fail(const QString &reason) const
{
    throw AppError(ErrorNumber::PathFileAccess,
                   QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(m_path), reason));
}

} // namespace kestrune
