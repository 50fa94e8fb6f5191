/*
 * Keeps one progress record per task id behind a single mutex, so that writers and readers on
 * different threads see whole records. Readers receive copies, never references into the hash.
 */
#include "split/progress_store.h"

bool is_finished_status(const QString& status)
{
    return status == STATUS_COMPLETED || status == STATUS_FAILED || status == STATUS_CANCELLED;
}

void ProgressStore::put(const QString& task_id, const ProgressRecord& record)
{
    QMutexLocker lock(&mutex_);
    records_.insert(task_id, record);
}

void ProgressStore::start_task(const QString& task_id, ProgressRecord record)
{
    QMutexLocker lock(&mutex_);
    // The flag is read under the same lock as the insert, so a cancel either finds this record in
    // the hash or is noticed here.
    if (all_cancelled_)
        record.status = STATUS_CANCELLED;
    records_.insert(task_id, record);
}

void ProgressStore::append_log(const QString& task_id, const QString& line)
{
    // update() takes the lock itself, and the mutex is not recursive, so this must not be called
    // from inside an update() callback. A line for an unknown task is dropped.
    update(task_id, [&](ProgressRecord& r) { r.log.append(line); });
}

std::optional<ProgressRecord> ProgressStore::record(const QString& task_id) const
{
    QMutexLocker lock(&mutex_);
    const auto it = records_.constFind(task_id);
    if (it == records_.cend())
        return std::nullopt;
    return *it;
}

std::optional<ProgressSnapshot> ProgressStore::snapshot(const QString& task_id) const
{
    QMutexLocker lock(&mutex_);
    const auto it = records_.constFind(task_id);
    if (it == records_.cend())
        return std::nullopt;
    // Leaves out the log and the pieces, so frequent polling copies little.
    return ProgressSnapshot{it->status, it->total, it->current, it->current_pct};
}

bool ProgressStore::contains(const QString& task_id) const
{
    QMutexLocker lock(&mutex_);
    return records_.contains(task_id);
}

void ProgressStore::mark_all_cancelled()
{
    QMutexLocker lock(&mutex_);
    all_cancelled_ = true;
    for (auto it = records_.begin(); it != records_.end(); ++it)
        it->status = STATUS_CANCELLED;
}
