#pragma once
// The command line's output: log lines on standard output, exactly as the window's log shows
// them, and the progress on standard error: one line that rewrites itself on a terminal, a
// plain line now and then otherwise. Safe to call from any thread.

#include <QMutex>
#include <QString>

class Console {
public:
    Console();

    // One log line (line breaks inside shown as in the window's log).
    void log(const QString& line);
    // Text on standard output as it is (the help).
    void text(const QString& text);
    // One line on standard error, for messages that are not the window's log.
    void error(const QString& line);
    // The batch's progress: percent of the whole, finished files and their number.
    void progress(int percent, int done, int total);
    // Leaves the progress line (on a terminal, the cursor goes to a new line).
    void end_progress();

private:
    void clear_progress_locked();
    void draw_progress_locked();

    QMutex mutex_;
    bool tty_ = false;
    QString progress_;      // the progress text shown, empty when none
    int drawn_width_ = 0;   // its width on the terminal, in characters
    int last_step_ = -1;    // for plain progress lines: the last tenth reported
    int last_done_ = -1;
};
