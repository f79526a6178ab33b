/*
 * Reads one named member of a zip package whole through libzip, returning an empty array when the
 * package, the member or the read fails.
 */
#include "support/zipmember.h"

#include <QFile>

#include <zip.h>

#include <memory>

namespace kestrune::test {

QByteArray zipMember(const QString &package, const char *name)
{
    int code = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> archive(
        zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY, &code), &zip_discard);
    zip_stat_t stat;
    if (!archive || zip_stat(archive.get(), name, 0, &stat) != 0)
        return {};
    std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(archive.get(), name, 0), &zip_fclose);
    // Sized from the member's uncompressed size; a short read returns empty, never partial data.
    QByteArray data(qsizetype(stat.size), '\0');
    if (!file || zip_fread(file.get(), data.data(), stat.size) != zip_int64_t(stat.size))
        return {};
    return data;
}

} // namespace kestrune::test
