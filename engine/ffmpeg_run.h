#pragma once
// The one place where the program starts FFmpeg. Every run follows the same rules: the program
// and an argument list (never a shell), nothing on standard input, standard output discarded
// unless the run reads it, no console window on Windows, text decoded as UTF-8 with replacement.
// A whole read waits for the end (killing the process at its time-out); a streamed read hands
// standard error over line by line while the process runs.

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

enum class RunEnd {
    exited,           // the process ended by itself; exit_code is valid
    failed_to_start,  // it never ran
    timed_out,        // killed at the time-out of a whole read
    crashed,          // ended by a signal or a crash, which is no exit code at all
    aborted,          // killed because the caller asked for it (streamed reads)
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

// Runs the program and calls on_line for every line of its standard error as it arrives
// (LF, CRLF and a lone CR end a line). No time-out. When abort becomes true the process is
// killed and the result is `aborted`.
RunResult run_streamed(const QString& program, const QStringList& args,
                       const std::function<void(const QString& line)>& on_line,
                       const std::atomic_bool* abort = nullptr);

// The same, asking stop_requested about every 100 ms (and after each batch of lines) whether to
// kill the process; a true answer ends the run as `aborted`.
RunResult run_streamed(const QString& program, const QStringList& args,
                       const std::function<void(const QString& line)>& on_line,
                       const std::function<bool()>& stop_requested);
