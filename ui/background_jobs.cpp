#include "ui/background_jobs.h"

#include "engine/ffmpeg_run.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>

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
    // Queued to this object's thread. A thread that has emitted finished may still be ending;
    // deleting it now would make this thread wait for it, so it is deleted once it has ended.
    connect(thread, &QThread::finished, this, [this, thread] { reap(thread); });
    jobs_.append({thread, stopped});
    thread->start();
    return stopped;
}

void BackgroundJobs::reap(QThread* thread)
{
    // Gone already when stop_all_and_wait has deleted it.
    const auto it = std::find_if(jobs_.begin(), jobs_.end(),
                                 [thread](const Job& j) { return j.thread == thread; });
    if (it == jobs_.end())
        return;
    if (!thread->isFinished()) {
        QTimer::singleShot(10, this, [this, thread] { reap(thread); });
        return;
    }
    jobs_.erase(it);
    delete thread;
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
