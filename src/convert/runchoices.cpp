/*
 * Guards every read and change of a run's choices with one mutex, so the window's thread and the
 * run's thread never see a half-written value. Each getter returns a copy taken under the lock.
 * values() copies all fields under a single lock, so a caller that needs several fields which
 * belong together should use it rather than separate getters, since a change can come between
 * those.
 */
#include "convert/runchoices.h"

namespace kestrune {

RunChoices::Values RunChoices::values() const
{
    // The return copies m_values before lock is destroyed, so the copy is whole.
    const std::lock_guard lock(m_mutex);
    return m_values;
}

QStringList RunChoices::files() const
{
    const std::lock_guard lock(m_mutex);
    return m_values.files;
}

bool RunChoices::combine() const
{
    const std::lock_guard lock(m_mutex);
    return m_values.combine;
}

bool RunChoices::autosize() const
{
    const std::lock_guard lock(m_mutex);
    return m_values.autosize;
}

Destination RunChoices::destination() const
{
    const std::lock_guard lock(m_mutex);
    return m_values.destination;
}

QString RunChoices::outputFolder() const
{
    const std::lock_guard lock(m_mutex);
    return m_values.outputFolder;
}

void RunChoices::setFiles(const QStringList &files)
{
    const std::lock_guard lock(m_mutex);
    m_values.files = files;
}

void RunChoices::setCombine(bool combine)
{
    const std::lock_guard lock(m_mutex);
    m_values.combine = combine;
}

void RunChoices::setAutosize(bool autosize)
{
    const std::lock_guard lock(m_mutex);
    m_values.autosize = autosize;
}

void RunChoices::setDestination(Destination destination)
{
    const std::lock_guard lock(m_mutex);
    m_values.destination = destination;
}

void RunChoices::setOutputFolder(const QString &folder)
{
    const std::lock_guard lock(m_mutex);
    m_values.outputFolder = folder;
}

} // namespace kestrune
