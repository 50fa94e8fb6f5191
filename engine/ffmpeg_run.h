#pragma once
// The one place where the program starts FFmpeg. Every run follows the same rules: the program
// and an argument list (never a shell), nothing on standard input, standard output discarded
// unless the run reads it, no console window on Windows, text decoded as UTF-8 with replacement.
// A whole read waits for the end (killing the process at its time-out); a streamed read hands
// standard error over line by line while the process runs.

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

enum class RunEnd {
    exited,           // the process ended by itself; exit_code is valid
    failed_to_start,  // it never ran
    timed_out,        // killed at its time-out
    crashed,          // ended by a signal or a crash, which is no exit code at all
    aborted,          // killed because the caller asked for it
};

struct RunResult {
    RunEnd end = RunEnd::failed_to_start;
    // The exit code when end == exited. On Windows the unsigned 32-bit process exit code.
    qint64 exit_code = -1;
    QString out;    // standard output, when the run read it
    QString err;    // standard error, when the run read it (whole reads only)
    QString error;  // what went wrong, when end != exited

    bool exited() const { return end == RunEnd::exited; }
};

enum class Capture { stdout_only, stderr_only, both };

// Runs the program to its end and returns the captured streams, decoded.
RunResult run_whole(const QString& program, const QStringList& args, Capture capture,
                    int timeout_ms);

// Runs the program once per argument list, all at once, each as run_whole on a thread of its own
// under the calling thread's AbortScope; the results in the order of the lists.
QList<RunResult> run_whole_side_by_side(const QString& program, const QList<QStringList>& runs,
                                        Capture capture, int timeout_ms);

// Runs the program and calls on_line for every line of its standard error as it arrives
// (LF, CRLF and a lone CR end a line). When abort becomes true the process is killed and the
// result is `aborted`; at timeout_ms (none when negative) it is killed and the result is
// `timed_out`.
RunResult run_streamed(const QString& program, const QStringList& args,
                       const std::function<void(const QString& line)>& on_line,
                       const std::atomic_bool* abort = nullptr, int timeout_ms = -1);

// The same, asking stop_requested about every 100 ms (and after each batch of lines) whether to
// kill the process; a true answer ends the run as `aborted`.
RunResult run_streamed(const QString& program, const QStringList& args,
                       const std::function<void(const QString& line)>& on_line,
                       const std::function<bool()>& stop_requested, int timeout_ms = -1);

// While an AbortScope lives, every run on its thread is also killed (result `aborted`) as soon
// as *abort becomes true. The window runs its analyses (probes, keyframe listing, detection)
// on threads of their own under such a scope, so that cancelling or closing never waits for a
// run to end by itself. Scopes nest; the innermost one counts.
class AbortScope {
public:
    explicit AbortScope(const std::atomic_bool* abort);
    ~AbortScope();
    AbortScope(const AbortScope&) = delete;
    AbortScope& operator=(const AbortScope&) = delete;

private:
    const std::atomic_bool* previous_;
};
