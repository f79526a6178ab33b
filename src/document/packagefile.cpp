#include "document/packagefile.h"

#include "core/apperror.h"
#include "document/documenttime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#else
#include <filesystem>
#include <system_error>
#endif

namespace kestrune {

namespace {

QString zipErrorText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Renames over an existing file in one step, as a save replaces an earlier document.
bool replaceFile(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_UNIX
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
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

} // namespace

PackageFile::PackageFile(const QString &path) : m_path(path)
{
    const QFileInfo target(path);
    QString error;
    m_partial = PartialFileClaim::make(target.absolutePath(), target.fileName(), &error);
    if (!m_partial)
        fail(QStringLiteral("cannot write a temporary file in %1: %2")
                 .arg(QDir::toNativeSeparators(target.absolutePath()), error));
    int code = 0;
    m_archive = zip_open(QFile::encodeName(m_partial->path()).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!m_archive)
        fail(zipErrorText(code));
    if (const std::optional<QDateTime> fixed = sourceDateEpoch())
        m_entryTime = zipEntryTime(*fixed);
}

PackageFile::~PackageFile()
{
    if (m_archive)
        zip_discard(m_archive);
    // The claim removes the partial file after a failure; a committed one has moved on.
}

void PackageFile::addData(const QString &name, const QByteArray &data)
{
    m_buffers.append(data);
    zip_source_t *source = zip_source_buffer(m_archive, m_buffers.constLast().constData(),
                                             zip_uint64_t(data.size()), 0);
    add(name, source, false);
}

void PackageFile::addFile(const QString &name, const QString &sourcePath, bool store)
{
    zip_source_t *source = zip_source_file(m_archive, QFile::encodeName(sourcePath).constData(), 0, -1);
    add(name, source, store);
}

void PackageFile::add(const QString &name, zip_source_t *source, bool store)
{
    if (!source)
        fail(QString::fromLocal8Bit(zip_strerror(m_archive)));
    const zip_int64_t index = zip_file_add(m_archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        fail(QString::fromLocal8Bit(zip_strerror(m_archive)));
    }
    if (store && zip_set_file_compression(m_archive, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0)
        fail(QString::fromLocal8Bit(zip_strerror(m_archive)));
    applyEntryTime(quint64(index));
}

// Otherwise libzip dates each entry by its source: the file's time, or the time of the save.
void PackageFile::applyEntryTime(quint64 index)
{
    if (m_entryTime && zip_file_set_mtime(m_archive, zip_uint64_t(index), *m_entryTime, 0) != 0)
        fail(QString::fromLocal8Bit(zip_strerror(m_archive)));
}

void PackageFile::abandonOn(std::stop_token stop)
{
    m_stop = std::move(stop);
    // libzip asks between the blocks it writes, so a multi-gigabyte save ends within moments.
    zip_register_cancel_callback_with_state(
        m_archive, [](zip_t *, void *state) { return static_cast<PackageFile *>(state)->m_stop.stop_requested() ? 1 : 0; },
        nullptr, this);
}

void PackageFile::commit()
{
    if (zip_close(m_archive) != 0)
        fail(m_stop.stop_requested() ? QStringLiteral("the save was stopped")
                                     : QString::fromLocal8Bit(zip_strerror(m_archive)));
    m_archive = nullptr;
    m_buffers.clear();
    // A replaced document keeps the permissions its owner gave it.
    const QFileInfo earlier(m_path);
    if (earlier.isFile())
        QFile::setPermissions(m_partial->path(), earlier.permissions());
    QString error;
    if (!replaceFile(m_partial->path(), m_path, &error))
        fail(error);
}

void PackageFile::fail(const QString &reason) const
{
    throw AppError(ErrorNumber::PathFileAccess,
                   QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(m_path), reason));
}

} // namespace kestrune
