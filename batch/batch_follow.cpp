/*
 * Builds the log lines and completion text of a batch, and gathers its output folders without
 * duplicates, sorted.
 */
#include "batch/batch_follow.h"

#include <algorithm>
#include <string>

namespace {

// Ascending by Unicode code points (QString's own order compares UTF-16 units).
bool code_point_less(const QString& a, const QString& b)
{
    // UTF-16 stores U+20000 as units starting at 0xD840, which would sort before U+FF01; as UTF-32
    // it sorts after it.
    return a.toStdU32String() < b.toStdU32String();
}

}  // namespace

QString batch_start_line(qsizetype tasks)
{
    return QStringLiteral("开始处理 ") + QString::number(tasks) + QStringLiteral(" 个文件…");
}

QString batch_end_line(const QString& summary)
{
    return QStringLiteral("任务结束：") + summary;
}

QStringList batch_output_dirs(const QList<SplitTask>& tasks)
{
    QStringList dirs;
    for (const SplitTask& t : tasks) {
        if (!dirs.contains(t.outdir))
            dirs << t.outdir;
    }
    std::sort(dirs.begin(), dirs.end(), code_point_less);
    return dirs;
}

QString completion_text(const QStringList& dirs)
{
    return QStringLiteral("分割完成。输出目录：\n") + dirs.join(QLatin1Char('\n'));
}
