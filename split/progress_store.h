#pragma once
// Progress of every task of a batch. Written by the worker thread, read by the window's poll and
// written by cancel: every access goes through the store's one lock, held for that access only.

#include "split/piece_outcome.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>
#include <optional>

inline const QString STATUS_RUNNING = QStringLiteral("running");
inline const QString STATUS_COMPLETED = QStringLiteral("completed");
inline const QString STATUS_FAILED = QStringLiteral("failed");
inline const QString STATUS_CANCELLED = QStringLiteral("cancelled");

// completed, failed and cancelled count as finished.
bool is_finished_status(const QString& status);

struct ProgressRecord {
    QString status = STATUS_RUNNING;
    int total = 0;
    int current = 0;      // 1-based position of the segment under way; 0 before the first
    int current_pct = 0;  // 0..99 while FFmpeg works, 100 when the task ends
    int success = 0;
    int fail = 0;
    QStringList log;
    // Each piece of the plan (of the last plan, when a run planned its pieces again), as it went.
    QList<PieceOutcome> pieces;
    // The file's way through the batch: running, then how it ended. Cancelling the batch writes
    // "cancelled" into status, but leaves this as the runner recorded it.
    FileStatus file_status = FileStatus::running;
};

// The four fields the window's poll reads.
struct ProgressSnapshot {
    QString status;
    int total = 0;
    int current = 0;
    int current_pct = 0;
};

class ProgressStore {
public:
    // Creates or replaces the record of a task.
    void put(const QString& task_id, const ProgressRecord& record);

    // Like put, for a task that is about to run: once the whole store has been cancelled, the
    // new record reads "cancelled" too, so a cancel that came just before the record existed
    // still stops the task.
    void start_task(const QString& task_id, ProgressRecord record);

    // Runs f(ProgressRecord&) under the lock when the record exists; false otherwise.
    template <class F>
    bool update(const QString& task_id, F&& f)
    {
        QMutexLocker lock(&mutex_);
        auto it = records_.find(task_id);
        if (it == records_.end())
            return false;
        f(*it);
        return true;
    }

    void append_log(const QString& task_id, const QString& line);

    std::optional<ProgressRecord> record(const QString& task_id) const;  // a copy
    std::optional<ProgressSnapshot> snapshot(const QString& task_id) const;
    bool contains(const QString& task_id) const;

    // Writes "cancelled" into every record, finished ones included, and into every record that
    // start_task creates later.
    void mark_all_cancelled();

private:
    mutable QMutex mutex_;
    bool all_cancelled_ = false;
    QHash<QString, ProgressRecord> records_;
};
