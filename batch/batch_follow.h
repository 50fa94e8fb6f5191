#pragma once
// The lines a batch writes as it starts and ends, and the output folders the completion names. The
// window and the command line show the same.

#include "split/split_task.h"

#include <QList>
#include <QString>
#include <QStringList>

// "开始处理 n 个文件…"
QString batch_start_line(qsizetype tasks);

// "任务结束：summary"
QString batch_end_line(const QString& summary);

// The distinct output folders of the batch, in ascending code-point order.
QStringList batch_output_dirs(const QList<SplitTask>& tasks);

// The completion's text: "分割完成。输出目录：" and one folder a line.
QString completion_text(const QStringList& dirs);

// The cancel button's log lines: first press, second press.
inline const QString CANCEL_REQUESTED_LINE = QStringLiteral("已请求取消…");
inline const QString STOP_NOW_REQUESTED_LINE = QStringLiteral("已请求立即停止…");
