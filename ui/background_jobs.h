#pragma once
// The window's analyses (the self-check, the probe of a new row, scene detection, the planning
// of a batch) each run on a thread of their own, so that the window never waits for FFmpeg.
// A job hands what it finds to the window by posting functions that run on the window's thread
// in the order posted. Stopping a job kills its FFmpeg run at once (every run on the job's
// thread is under an AbortScope) and drops whatever it posts from then on; closing the window
// stops every job and waits for its thread.

#include <QList>
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

// What a job's function gets: whether it was stopped, and the way to reach the window.
class JobContext {
public:
    JobContext(QObject* receiver, std::shared_ptr<std::atomic_bool> stopped)
        : receiver_(receiver), stopped_(std::move(stopped))
    {
    }
    bool stopped() const { return stopped_->load(); }
    const std::atomic_bool* stop_flag() const { return stopped_.get(); }
    // Runs fn on the receiver's thread, unless the job has been stopped by the time it would run.
    void post(std::function<void()> fn) const;

private:
    QObject* receiver_;
    std::shared_ptr<std::atomic_bool> stopped_;
};

class BackgroundJobs : public QObject {
    Q_OBJECT
public:
    // receiver: the object whose thread runs what the jobs post (the window).
    explicit BackgroundJobs(QObject* receiver);
    ~BackgroundJobs() override;  // stops every job and waits for it

    // A handle to stop one job.
    using Handle = std::shared_ptr<std::atomic_bool>;

    // Runs work on a new thread and returns the handle that stops it.
    Handle start(std::function<void(const JobContext&)> work);
    // Stops the job: its FFmpeg run is killed and nothing it posts from now on runs.
    static void stop(const Handle& job);
    // Stops every job and waits until their threads have ended.
    void stop_all_and_wait();
    // Jobs whose threads have not ended yet, stopped ones included.
    int running() const { return static_cast<int>(jobs_.size()); }

private:
    // Deletes the job's thread once it has ended.
    void reap(QThread* thread);

    struct Job {
        QThread* thread;
        Handle stopped;
    };
    QObject* receiver_;
    QList<Job> jobs_;
};
