#include "engine/ffmpeg_run.h"

#include "engine/child_lifetime.h"
#include "engine/line_splitter.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>
#include <future>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The abort flag of the innermost AbortScope of this thread.
thread_local const std::atomic_bool* scope_abort = nullptr;

bool abort_requested(const std::atomic_bool* abort)
{
    return (abort && abort->load()) || (scope_abort && scope_abort->load());
}

// How often a run looks at its abort flags while it waits.
constexpr int abort_poll_ms = 50;

// One wait of a run: short enough to notice an abort soon, never past the deadline.
int wait_slice_ms(const QDeadlineTimer& deadline)
{
    const qint64 left = deadline.remainingTime();
    return static_cast<int>(left < 0 ? abort_poll_ms : std::min<qint64>(abort_poll_ms, left));
}

void kill_and_reap(QProcess& p)
{
    p.kill();
    p.waitForFinished(-1);
}

void record_abort(RunResult& r)
{
    r.end = RunEnd::aborted;
    r.error = QStringLiteral("stopped on request");
}

void record_timeout(RunResult& r, int timeout_ms)
{
    r.end = RunEnd::timed_out;
    r.error = QStringLiteral("no answer within %1 s, the process was stopped")
                  .arg(timeout_ms / 1000.0);
}

void prepare(QProcess& p, const QString& program, const QStringList& args)
{
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    p.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* a) {
        a->flags |= CREATE_NO_WINDOW;
    });
#endif
    tie_to_program_lifetime(p);
}

qint64 exit_code_of(const QProcess& p)
{
#ifdef Q_OS_WIN
    return static_cast<qint64>(static_cast<quint32>(p.exitCode()));
#else
    return p.exitCode();
#endif
}

// Fills end, exit_code and error once the process has finished by itself.
void record_finish(const QProcess& p, RunResult& r)
{
#ifdef Q_OS_WIN
    // Qt reports the exit codes from 0x80000000 on (0xC0000135, a missing DLL, among them) as a
    // crash. On Windows they are exit codes all the same and are written unsigned; the program's
    // own kills (time-out, abort) never come here.
    const bool crashed = false;
#else
    // Killed by a signal: no exit code at all.
    const bool crashed = p.exitStatus() == QProcess::CrashExit;
#endif
    if (crashed) {
        r.end = RunEnd::crashed;
        r.error = p.errorString();
        if (r.error.isEmpty() || p.error() == QProcess::UnknownError)
            r.error = QStringLiteral("the process crashed");
        return;
    }
    r.end = RunEnd::exited;
    r.exit_code = exit_code_of(p);
}

bool start(QProcess& p, RunResult& r)
{
    p.start();
    if (p.waitForStarted(-1))
        return true;
    r.end = RunEnd::failed_to_start;
    r.error = p.errorString();
    return false;
}

// Kills a run that was asked to stop or whose time is up, and says why in r; false while it may
// go on.
bool stopped_early(QProcess& p, RunResult& r, bool stop, const QDeadlineTimer& deadline,
                   int timeout_ms)
{
    if (!stop && !deadline.hasExpired())
        return false;
    kill_and_reap(p);
    if (stop)
        record_abort(r);
    else
        record_timeout(r, timeout_ms);
    return true;
}

}  // namespace

RunResult run_whole(const QString& program, const QStringList& args, Capture capture,
                    int timeout_ms)
{
    RunResult r;
    QProcess p;
    prepare(p, program, args);
    if (capture == Capture::stderr_only)
        p.setStandardOutputFile(QProcess::nullDevice());
    if (capture == Capture::stdout_only)
        p.setStandardErrorFile(QProcess::nullDevice());
    if (!start(p, r))
        return r;
    const QDeadlineTimer deadline(timeout_ms);
    while (!p.waitForFinished(wait_slice_ms(deadline))) {
        if (p.state() == QProcess::NotRunning)
            break;
        if (stopped_early(p, r, abort_requested(nullptr), deadline, timeout_ms))
            return r;
    }
    if (capture != Capture::stderr_only)
        r.out = QString::fromUtf8(p.readAllStandardOutput());
    if (capture != Capture::stdout_only)
        r.err = QString::fromUtf8(p.readAllStandardError());
    record_finish(p, r);
    return r;
}

QList<RunResult> run_whole_side_by_side(const QString& program, const QList<QStringList>& runs,
                                        Capture capture, int timeout_ms)
{
    const std::atomic_bool* abort = scope_abort;
    std::vector<std::future<RunResult>> started;
    for (const QStringList& args : runs) {
        started.push_back(std::async(std::launch::async, [&, args] {
            const AbortScope scope(abort);
            return run_whole(program, args, capture, timeout_ms);
        }));
    }
    QList<RunResult> results;
    for (std::future<RunResult>& f : started)
        results << f.get();
    return results;
}

RunResult run_streamed(const QString& program, const QStringList& args,
                       const std::function<void(const QString& line)>& on_line,
                       const std::atomic_bool* abort, int timeout_ms)
{
    return run_streamed(
        program, args, on_line, [abort] { return abort && abort->load(); }, timeout_ms);
}

RunResult run_streamed(const QString& program, const QStringList& args,
                       const std::function<void(const QString& line)>& on_line,
                       const std::function<bool()>& stop_requested, int timeout_ms)
{
    RunResult r;
    QProcess p;
    prepare(p, program, args);
    p.setStandardOutputFile(QProcess::nullDevice());
    // Standard error is the channel waited on: each wait then returns with what one read of the
    // pipe gave, so memory stays small however fast the process prints.
    p.setReadChannel(QProcess::StandardError);
    if (!start(p, r))
        return r;

    const QDeadlineTimer deadline = timeout_ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                   : QDeadlineTimer(timeout_ms);
    LineSplitter splitter;
    const auto drain = [&] {
        for (const QString& line : splitter.feed(p.readAllStandardError()))
            on_line(line);
    };
    for (;;) {
        if (stopped_early(p, r, stop_requested() || abort_requested(nullptr), deadline, timeout_ms))
            return r;
        const bool got = p.waitForReadyRead(100);
        drain();
        if (!got && p.state() == QProcess::NotRunning)
            break;
    }
    drain();
    for (const QString& line : splitter.finish())
        on_line(line);
    p.waitForFinished(-1);
    record_finish(p, r);
    return r;
}

AbortScope::AbortScope(const std::atomic_bool* abort) : previous_(scope_abort)
{
    scope_abort = abort;
}

AbortScope::~AbortScope()
{
    scope_abort = previous_;
}
