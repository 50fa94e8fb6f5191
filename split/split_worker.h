#pragma once
// Runs a batch of split tasks one file after another on a thread of its own. The window creates
// one worker per batch, reads its store while it works and hears about each file through the
// worker's signals (queued to the window's thread).

#include "split/progress_store.h"
#include "split/split_task.h"

#include <QList>
#include <QString>
#include <QThread>
#include <atomic>

class SplitWorker : public QThread {
    Q_OBJECT
public:
    SplitWorker(QList<SplitTask> tasks, QString ffmpeg_path, QObject* parent = nullptr);
    // Stops a batch that is still running (killing its FFmpeg) and waits for the thread.
    ~SplitWorker() override;

    ProgressStore& store() { return store_; }
    const ProgressStore& store() const { return store_; }
    const QList<SplitTask>& tasks() const { return tasks_; }
    bool is_cancelled() const { return cancelled_.load(); }

    // Asks the batch to stop: the running piece finishes and is counted, then the task and the
    // batch stop. Every record in the store reads "cancelled" afterwards.
    void cancel();

    // Like cancel, and the running FFmpeg is killed and its unfinished piece deleted: for
    // closing the window. The caller then waits for the thread.
    void stop_now();

Q_SIGNALS:
    // A task has been handled: its position in the batch, always false, and "成功 n / 失败 m"
    // or "失败：<error>".
    void one_done(int idx, bool flag, const QString& summary);
    // The batch is over: whether it was cancelled, and "全部完成" or "已取消".
    void all_done(bool cancelled, const QString& summary);

protected:
    void run() override;

private:
    const QList<SplitTask> tasks_;
    const QString ffmpeg_path_;
    ProgressStore store_;
    std::atomic_bool cancelled_{false};
    std::atomic_bool abort_{false};
};
