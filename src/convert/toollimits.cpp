#include "convert/toollimits.h"

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>

#include <csignal>
#endif

namespace kestrune {

void limitTool(QProcess &process)
{
    // Text recognition runs one thread per converter, as conversion does, and there is a converter
    // per core: OpenMP's own threads on top would contend for the same cores and slow every page.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
#ifdef Q_OS_UNIX
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec, so only the tool is limited, never the program.
    process.setChildProcessModifier([parent] {
        const rlimit limit{rlim_t(ToolAddressSpaceLimit), rlim_t(ToolAddressSpaceLimit)};
        setrlimit(RLIMIT_AS, &limit);
#ifdef Q_OS_LINUX
        // Killed with the thread that started it; a parent that died before this line is
        // noticed by its absence.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
#endif
    });
#else
    Q_UNUSED(process);
#endif
}

} // namespace kestrune
