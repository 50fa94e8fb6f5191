#pragma once
// One batch as both front ends run it: the worker on its own thread, a timer that follows its
// progress, the two presses of 取消 (let the piece under way finish, then stop at once) and
// stopping when the program goes. The window and the command line each show what it reports in
// their own way.

#include "batch/batch_progress.h"
#include "split/progress_store.h"
#include "split/split_task.h"
#include "split/split_worker.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class BatchRun : public QObject {
    Q_OBJECT
public:
    BatchRun(QList<SplitTask> tasks, QString ffmpeg_path, QObject* parent = nullptr);
    // A batch still running is stopped at once (its FFmpeg killed, the unfinished piece deleted)
    // and its thread waited for.
    ~BatchRun() override;

    // Starts the worker; progressed is emitted every poll_ms until the batch ends.
    void start(int poll_ms);

    bool is_running() const { return worker_.isRunning(); }
    bool is_cancelled() const { return worker_.is_cancelled(); }
    const QList<SplitTask>& tasks() const { return worker_.tasks(); }
    ProgressStore& store() { return worker_.store(); }
    const ProgressStore& store() const { return worker_.store(); }
    SplitWorker& worker() { return worker_; }

    // The bar and counter from the store's records, now.
    BatchProgress progress() const;

    // What a press of 取消 did.
    enum class Press {
        none,      // no batch runs, or it is stopping at once already
        cancel,    // the piece under way finishes, then the batch stops
        stop_now,  // the running FFmpeg is killed and its unfinished piece deleted
    };
    Press press_cancel();

    // For the program going away: stops at once, waits, and reports nothing more.
    void stop_now_and_wait();

    // Task idx's record as the runner left it (none before its task started).
    std::optional<ProgressRecord> record(int idx) const;

Q_SIGNALS:
    void progressed(const BatchProgress& progress);
    // Task idx has been handled: "成功 n / 失败 m" or "失败：<error>".
    void file_done(int idx, const QString& summary);
    // The batch is over: whether it was cancelled, and "全部完成" or "已取消".
    void finished(bool cancelled, const QString& summary);

private:
    SplitWorker worker_;
    QTimer poll_;
    bool stopping_now_ = false;
};

// A file finished: its record's lines (the last `last_lines` of them, all when negative), each
// after two spaces, then "✔ name → summary".
QStringList file_done_lines(const std::optional<ProgressRecord>& record, const SplitTask& task,
                            const QString& summary, int last_lines);
