#include "engine/child_lifetime.h"

#include <QProcess>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

#if defined(Q_OS_WIN)
namespace {

// One job for all runs, made on first use and never closed: the system closes it when the
// program ends, which kills whatever engine is still in it.
HANDLE kill_on_close_job()
{
    static const HANDLE job = [] {
        HANDLE h = CreateJobObjectW(nullptr, nullptr);
        if (!h)
            return h;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits)) {
            CloseHandle(h);
            return HANDLE(nullptr);
        }
        return h;
    }();
    return job;
}

void join_job(qint64 pid)
{
    const HANDLE job = kill_on_close_job();
    if (!job)
        return;
    HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                               static_cast<DWORD>(pid));
    if (!child)
        return;
    AssignProcessToJobObject(job, child);
    CloseHandle(child);
}

}  // namespace
#endif

void tie_to_program_lifetime(QProcess& process)
{
#if defined(Q_OS_WIN)
    // QProcess emits started() from within start() on Windows, so the engine joins the job a
    // moment after it was created; it starts no processes of its own in that moment.
    QObject::connect(&process, &QProcess::started, &process,
                     [&process] { join_job(process.processId()); });
#elif defined(Q_OS_LINUX)
    const pid_t parent = getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: async-signal-safe calls only.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A process group of its own: the Ctrl+C of a terminal goes to the program (the command
        // line lets the piece under way finish), not straight to the engine.
        setpgid(0, 0);
        // The parent may have died before the request was made.
        if (getppid() != parent)
            _exit(127);
    });
#else
    Q_UNUSED(process);
#endif
}
