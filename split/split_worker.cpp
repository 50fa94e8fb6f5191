/*
 * Works through the batch on its own thread, steered by two atomic flags set from outside.
 * cancelled_ is read between tasks, while abort_ is handed down into run_split_task to reach a
 * running FFmpeg; the store carries a cancel into the task under way.
 */
#include "split/split_worker.h"

#include "engine/text_format.h"
#include "split/split_runner.h"

#include <exception>

SplitWorker::SplitWorker(QList<SplitTask> tasks, QString ffmpeg_path, QObject* parent)
    : QThread(parent), tasks_(std::move(tasks)), ffmpeg_path_(std::move(ffmpeg_path))
{
}

SplitWorker::~SplitWorker()
{
    if (isRunning()) {
        stop_now();
        wait();
    }
}

void SplitWorker::cancel()
{
    cancelled_.store(true);
    store_.mark_all_cancelled();
}

void SplitWorker::stop_now()
{
    // Set before cancel(), so whoever sees the cancelled state finds the abort flag already up.
    abort_.store(true);
    cancel();
}

void SplitWorker::run()
{
    const QString failed_prefix = QStringLiteral("失败：");
    for (int idx = 0; idx < tasks_.size(); ++idx) {
        if (cancelled_.load()) {
            Q_EMIT all_done(true, QStringLiteral("已取消"));
            return;
        }
        const SplitTask& task = tasks_.at(idx);
        QString summary;
        // An exception leaving run() would end the program; caught here, it costs one file and the
        // batch goes on.
        try {
            run_split_task(task, ffmpeg_path_, store_, &abort_);
            const std::optional<ProgressRecord> r = store_.record(task.task_id);
            summary = QStringLiteral("成功 ") + QString::number(r ? r->success : 0)
                      + QStringLiteral(" / 失败 ") + QString::number(r ? r->fail : 0);
        } catch (const std::exception& e) {
            summary = failed_prefix + left_chars(QString::fromUtf8(e.what()), 120);
        } catch (...) {
            summary = failed_prefix + QStringLiteral("未知错误");
        }
        Q_EMIT one_done(idx, false, summary);
    }
    Q_EMIT all_done(cancelled_.load(), QStringLiteral("全部完成"));
}
