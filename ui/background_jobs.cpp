#include "ui/background_jobs.h"

#include "engine/ffmpeg_run.h"

#include <QMetaObject>
#include <QThread>

#include <utility>

void JobContext::post(std::function<void()> fn) const
{
    // The flag is read on the receiver's thread, where jobs are stopped too: once stopped, no
    // later delivery runs, whatever was already queued.
    QMetaObject::invokeMethod(
        receiver_,
        [stopped = stopped_, fn = std::move(fn)] {
            if (!stopped->load())
                fn();
        },
        Qt::QueuedConnection);
}

BackgroundJobs::BackgroundJobs(QObject* receiver) : QObject(receiver), receiver_(receiver) {}

BackgroundJobs::~BackgroundJobs()
{
    stop_all_and_wait();
}

BackgroundJobs::Handle BackgroundJobs::start(std::function<void(const JobContext&)> work)
{
    Handle stopped = std::make_shared<std::atomic_bool>(false);
    const JobContext context(receiver_, stopped);
    QThread* thread = QThread::create([work = std::move(work), context] {
        const AbortScope scope(context.stop_flag());
        work(context);
    });
    // Queued to this object's thread. A thread that stop_all_and_wait has already deleted is
    // no longer listed, and nothing is done for it.
    connect(thread, &QThread::finished, this, [this, thread] {
        for (qsizetype i = 0; i < jobs_.size(); ++i) {
            if (jobs_[i].thread == thread) {
                jobs_.removeAt(i);
                thread->deleteLater();
                return;
            }
        }
    });
    jobs_.append({thread, stopped});
    thread->start();
    return stopped;
}

void BackgroundJobs::stop(const Handle& job)
{
    if (job)
        job->store(true);
}

void BackgroundJobs::stop_all_and_wait()
{
    for (const Job& j : std::as_const(jobs_))
        j.stopped->store(true);
    const QList<Job> jobs = std::exchange(jobs_, {});
    for (const Job& j : jobs) {
        j.thread->wait();
        delete j.thread;
    }
}
