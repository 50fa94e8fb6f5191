/*
 * Turns Ctrl+C, and SIGTERM on POSIX, into presses counted on the watch's own thread. The system's
 * callbacks carry no object pointer, so they get there through file-level state: the_watch on
 * Windows, the write end of a pipe elsewhere. Either way a press waits until that thread's event
 * loop runs, and only then does press() count it and emit interrupted.
 */
#include "cli/interrupt_watch.h"

#include <QMetaObject>
#include <QSocketNotifier>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

InterruptWatch* the_watch = nullptr;

#ifdef Q_OS_WIN

BOOL WINAPI on_console_event(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        // Runs on a thread of the system's: the watch hears of it on its own thread.
        if (the_watch)
            QMetaObject::invokeMethod(the_watch, [] { if (the_watch) the_watch->press(); },
                                      Qt::QueuedConnection);
        return TRUE;
    default:
        return FALSE;
    }
}

#else

int pipe_fds[2] = {-1, -1};

void on_signal(int)
{
    // write() may change errno while the code the signal broke into is about to read its own, so
    // the old value is put back.
    const int saved = errno;
    const char byte = 1;
    // Async-signal-safe: one write into a non-blocking pipe; a full pipe loses nothing that
    // matters (the presses already waiting are enough).
    [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], &byte, 1);
    errno = saved;
}

#endif

}  // namespace

InterruptWatch::InterruptWatch(QObject* parent) : QObject(parent)
{
    the_watch = this;
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    if (::pipe(pipe_fds) == 0) {
        for (const int fd : pipe_fds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            char buf[16];
            ssize_t n = 0;
            // Empties the pipe, one byte per press: three quick presses read together (n = 3)
            // still emit interrupted three times, with 1, 2 and 3 on a fresh watch.
            while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) {
                for (ssize_t i = 0; i < n; ++i)
                    press();
            }
        });
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);
    }
#endif
}

InterruptWatch::~InterruptWatch()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(on_console_event, FALSE);
#else
    // With the default action back, a later Ctrl+C or SIGTERM ends the program again.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
#endif
    the_watch = nullptr;
}

void InterruptWatch::press()
{
    ++presses_;
    Q_EMIT interrupted(presses_);
}
