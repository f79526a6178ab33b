/*
 * Counts the cores this process may use. affinityCores starts from the CPU affinity mask.
 * usableCores then lowers that count by the cpu.max quota of each cgroup v2 folder, from the
 * process's own up to the root, and keeps the smallest.
 */
#include "util/usablecores.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace kestrune {

namespace {

// The cgroup v2 folders of this process, from its own up to the root: a quota set on any of
// them limits it.
QStringList cgroupFolders()
{
    QFile membership(QStringLiteral("/proc/self/cgroup"));
    if (!membership.open(QIODevice::ReadOnly))
        return {};
    // Only the "0::" line, the cgroup v2 entry, is used; all other lines are skipped.
    for (const QByteArray &line : membership.readAll().split('\n')) {
        if (!line.startsWith("0::"))
            continue;
        QStringList folders;
        QString relative = QString::fromUtf8(line.mid(3));
        while (true) {
            folders << QDir::cleanPath(QStringLiteral("/sys/fs/cgroup/") + relative);
            if (relative.isEmpty() || relative == QLatin1String("/"))
                return folders;
            // Example: "/a/b" gives /sys/fs/cgroup/a/b, then "/a", then "", which adds
            // /sys/fs/cgroup itself and stops.
            relative = relative.section(QLatin1Char('/'), 0, -2);
        }
    }
    return {};
}

int affinityCores()
{
#ifdef Q_OS_LINUX
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, QThread::idealThreadCount());
}

} // namespace

std::optional<int> coresAllowedByCpuMax(const QByteArray &cpuMax)
{
    const QList<QByteArray> fields = cpuMax.simplified().split(' ');
    if (fields.size() != 2)
        return std::nullopt;
    bool quotaOk = false;
    bool periodOk = false;
    const double quota = fields.at(0).toDouble(&quotaOk);
    const double period = fields.at(1).toDouble(&periodOk);
    if (!quotaOk || !periodOk || quota <= 0 || period <= 0)
        return std::nullopt;
    return std::max(1, int(std::ceil(quota / period)));
}

int usableCores()
{
    int cores = affinityCores();
    for (const QString &folder : cgroupFolders()) {
        QFile cpuMax(folder + QStringLiteral("/cpu.max"));
        // A folder without a readable cpu.max sets no limit.
        if (!cpuMax.open(QIODevice::ReadOnly))
            continue;
        if (const std::optional<int> allowed = coresAllowedByCpuMax(cpuMax.readAll()))
            cores = std::min(cores, *allowed);
    }
    return cores;
}

} // namespace kestrune
