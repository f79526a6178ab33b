#include "document/packagefile.h"

#include "core/apperror.h"

#include <QDir>
#include <QFile>

#include <zip.h>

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

} // namespace

PackageFile::PackageFile(const QString &path) : m_path(path)
{
    int code = 0;
    // ZIP_TRUNCATE: an existing file of that name is replaced, as a save replaces it.
    m_archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!m_archive)
        fail(zipErrorText(code));
}

PackageFile::~PackageFile()
{
    if (m_archive)
        zip_discard(m_archive);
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
}

void PackageFile::commit()
{
    if (zip_close(m_archive) != 0)
        fail(QString::fromLocal8Bit(zip_strerror(m_archive)));
    m_archive = nullptr;
    m_buffers.clear();
}

void PackageFile::fail(const QString &reason) const
{
    throw AppError(ErrorNumber::PathFileAccess,
                   QStringLiteral("Cannot save %1: %2").arg(QDir::toNativeSeparators(m_path), reason));
}

} // namespace kestrune
