#pragma once
// Following a running batch: its progress read from the worker's store, the lines a finished
// file and the end of the batch write, and the output folders the completion names. The window
// and the command line show the same.

#include "batch/batch_progress.h"
#include "split/progress_store.h"
#include "split/split_task.h"

#include <QList>
#include <QString>
#include <QStringList>

// "开始处理 n 个文件…"
QString batch_start_line(qsizetype tasks);

// The bar and counter of the batch, from the store's records of its tasks.
BatchProgress read_batch_progress(const ProgressStore& store, const QList<SplitTask>& tasks);

// A file finished: the last 8 lines of its record, each after two spaces, then
// "✔ name → summary".
QStringList file_done_lines(const ProgressStore& store, const SplitTask& task, const QString& summary);

// "任务结束：summary"
QString batch_end_line(const QString& summary);

// The distinct output folders of the batch, in ascending code-point order.
QStringList batch_output_dirs(const QList<SplitTask>& tasks);

// The completion's text: "分割完成。输出目录：" and one folder a line.
QString completion_text(const QStringList& dirs);

// The cancel button's log lines: first press, second press.
inline const QString CANCEL_REQUESTED_LINE = QStringLiteral("已请求取消…");
inline const QString STOP_NOW_REQUESTED_LINE = QStringLiteral("已请求立即停止…");
