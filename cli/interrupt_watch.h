#pragma once
// Ctrl+C for the command line: each press becomes the signal `interrupted` on the thread that
// created the watch (the main thread), with the number of presses so far. POSIX: a sigaction
// handler writes to a self-pipe that a socket notifier reads (SIGINT and SIGTERM). Windows: a
// console control handler (Ctrl+C, Ctrl+Break, closing the console) hands over through a queued
// call.

#include <QObject>

class QSocketNotifier;

class InterruptWatch : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatch(QObject* parent = nullptr);
    ~InterruptWatch() override;

    int presses() const { return presses_; }
    // One press: what the handlers deliver on the watch's thread.
    void press();

Q_SIGNALS:
    void interrupted(int presses);

private:
    int presses_ = 0;
    QSocketNotifier* notifier_ = nullptr;
};
