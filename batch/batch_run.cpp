/*
 * Runs a batch on a worker and relays its signals to the owner's thread, while a timer turns the
 * store's records into progress. start sets both going; the worker's end stops the timer.
 * Cancelling goes in two steps, with stopping_now_ remembering that the second was taken, and
 * destruction forces the stop and waits.
 */
#include "batch/batch_run.h"

#include "batch/file_entry.h"

BatchRun::BatchRun(QList<SplitTask> tasks, QString ffmpeg_path, QObject* parent)
    : QObject(parent), worker_(std::move(tasks), std::move(ffmpeg_path))
{
    // Queued, so the lambda runs in the event loop of this object's thread and not on the
    // worker's.
    connect(&worker_, &SplitWorker::one_done, this,
            [this](int idx, bool, const QString& summary) { Q_EMIT file_done(idx, summary); },
            Qt::QueuedConnection);
    connect(&worker_, &SplitWorker::all_done, this,
            [this](bool cancelled, const QString& summary) {
                // The timer stops before finished is emitted, so no later tick reports progress on
                // a batch that has ended.
                poll_.stop();
                Q_EMIT finished(cancelled, summary);
            },
            Qt::QueuedConnection);
    connect(&poll_, &QTimer::timeout, this, [this] { Q_EMIT progressed(progress()); });
}

BatchRun::~BatchRun()
{
    // The members are destroyed after this body, so the worker's thread must have ended by then.
    stop_now_and_wait();
}

void BatchRun::start(int poll_ms)
{
    worker_.start();
    poll_.start(poll_ms);
}

BatchProgress BatchRun::progress() const
{
    QList<std::optional<ProgressSnapshot>> records;
    records.reserve(tasks().size());
    // A task without a record still takes an entry, which keeps the total at the number of tasks.
    for (const SplitTask& t : tasks())
        records << store().snapshot(t.task_id);
    return compute_batch_progress(records);
}

BatchRun::Press BatchRun::press_cancel()
{
    if (!worker_.isRunning() || stopping_now_)
        return Press::none;
    // The worker's own cancelled flag tells a first press from a second.
    if (!worker_.is_cancelled()) {
        worker_.cancel();
        return Press::cancel;
    }
    stopping_now_ = true;
    worker_.stop_now();
    return Press::stop_now;
}

void BatchRun::stop_now_and_wait()
{
    poll_.stop();
    // The batch's notifications have nobody to reach any more.
    disconnect(&worker_, nullptr, this, nullptr);
    if (worker_.isRunning()) {
        stopping_now_ = true;
        worker_.stop_now();
        worker_.wait();
    }
}

std::optional<ProgressRecord> BatchRun::record(int idx) const
{
    if (idx < 0 || idx >= tasks().size())
        return std::nullopt;
    return store().record(tasks().at(idx).task_id);
}

QStringList file_done_lines(const std::optional<ProgressRecord>& record, const SplitTask& task,
                            const QString& summary, int last_lines)
{
    QStringList out;
    if (record) {
        // With 50 lines and last_lines 20 it starts at 30; with 5 lines the max keeps it at 0.
        const qsizetype from = last_lines < 0 ? 0 : std::max<qsizetype>(0, record->log.size() - last_lines);
        for (qsizetype i = from; i < record->log.size(); ++i)
            out << QStringLiteral("  ") + record->log.at(i);
    }
    out << QStringLiteral("✔ ") + base_name(task.filepath) + QStringLiteral(" → ") + summary;
    return out;
}
