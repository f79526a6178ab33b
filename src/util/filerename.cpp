#include "util/filerename.h"

#include "core/nativepath.h"

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#else
#include <filesystem>
#include <system_error>
#endif

namespace kestrune {

namespace {

#ifdef Q_OS_UNIX
// The file system does not offer this way; the next one may work.
bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

RenameResult failed(int error, QString *reason)
{
    *reason = qt_error_string(error);
    return RenameResult::Failed;
}
#endif

} // namespace

RenameResult renameWithoutReplacing(const QString &from, const QString &to, QString *error)
{
#ifdef Q_OS_UNIX
    const QByteArray source = pathBytes(from);
    const QByteArray target = pathBytes(to);
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return RenameResult::Renamed;
    if (errno == EEXIST)
        return RenameResult::NameTaken;
    if (!unsupported(errno))
        return failed(errno, error);
#endif
    // A second name cannot be made over an existing one either (network file systems).
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return RenameResult::Renamed;
    }
    if (errno == EEXIST)
        return RenameResult::NameTaken;
    if (!unsupported(errno) && errno != EMLINK)
        return failed(errno, error);
    // Only one creator can make the name; the rename then replaces this process's own empty file.
    const int claim = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0)
        return errno == EEXIST ? RenameResult::NameTaken : failed(errno, error);
    ::close(claim);
    if (std::rename(source.constData(), target.constData()) == 0)
        return RenameResult::Renamed;
    const int renameError = errno;
    ::unlink(target.constData());
    return failed(renameError, error);
#else
    // A second name is refused when the name is taken; the first name then goes.
    std::error_code code;
    const std::filesystem::path source(from.toStdWString());
    const std::filesystem::path target(to.toStdWString());
    std::filesystem::create_hard_link(source, target, code);
    if (code == std::errc::file_exists)
        return RenameResult::NameTaken;
    if (code) {
        *error = QString::fromStdString(code.message());
        return RenameResult::Failed;
    }
    std::filesystem::remove(source, code);
    return RenameResult::Renamed;
#endif
}

} // namespace kestrune
