/*
 * Opens a folder with foreign bytes by those bytes, and names it by its /proc/self/fd entry when
 * that entry exists.
 */
#include "util/folderalias.h"

#include "core/nativepath.h"

#include <fcntl.h>
#include <unistd.h>

namespace kestrune {

FolderAlias::FolderAlias(const QString &folder) : m_path(folder)
{
    if (!holdsForeignBytes(folder))
        return;
    m_descriptor = ::open(pathBytes(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const QString alias = QStringLiteral("/proc/self/fd/%1").arg(m_descriptor);
    // A failed open leaves -1 and the folder's own path in place.
    if (m_descriptor >= 0 && ::access(pathBytes(alias).constData(), F_OK) == 0)
        m_path = alias;
}

FolderAlias::~FolderAlias()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

} // namespace kestrune
