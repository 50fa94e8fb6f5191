// The 状态 column. Before a batch it tells what is known about each file (待检测, 就绪, the
// probe's result, 切点 n); a batch shows each file's way through it (等待, 切割中 i/N, then
// 完成 N, 失败 k/N, 已跳过 or 已取消), which stays until the list changes or the next batch.
#include "ui/main_window.h"

#include "batch/batch_run.h"

#include <QTableWidget>

void MainWindow::_set_state(int row, const QString& text)
{
    if (row >= _ready_states.size())
        _ready_states.resize(row + 1);
    _ready_states[row] = text;
    _set_cell(row, 3, text);
}

void MainWindow::_show_state(int row, const QString& text, const QString& tip)
{
    if (row < 0 || row >= table->rowCount())
        return;
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(tip);
    table->setItem(row, 3, item);
}

void MainWindow::_show_batch_states(const QList<int>& rows, const QHash<int, QString>& skips)
{
    _restore_ready_states();
    _task_rows = rows;
    _batch_states_shown = true;
    for (const int row : rows)
        _show_state(row, QStringLiteral("等待"));
    for (auto it = skips.begin(); it != skips.end(); ++it)
        _show_state(it.key(), QStringLiteral("已跳过"), it.value());
}

void MainWindow::_restore_ready_states()
{
    if (!_batch_states_shown)
        return;
    _batch_states_shown = false;
    for (int row = 0; row < table->rowCount() && row < _ready_states.size(); ++row)
        _set_cell(row, 3, _ready_states.at(row));
}

// The file under way, from the poll. Finished files are written by _show_file_done, which comes
// with the summary.
void MainWindow::_follow_batch_states()
{
    if (!batch || !_batch_states_shown)
        return;
    for (qsizetype i = 0; i < _tasks.size() && i < _task_rows.size(); ++i) {
        const std::optional<ProgressSnapshot> s = batch->store().snapshot(_tasks.at(i).task_id);
        if (!s || s->status != STATUS_RUNNING)
            continue;
        const int total = s->total > 0 ? s->total : static_cast<int>(_tasks.at(i).segments.size());
        _show_state(_task_rows.at(i), QStringLiteral("切割中 ") + QString::number(std::max(1, s->current))
                                          + QLatin1Char('/') + QString::number(total));
    }
}

// How the file ended, as its record tells it: cancelling marks finished records "cancelled" too,
// so the runner's own end counts, and the pieces are those it last planned.
void MainWindow::_show_file_done(int idx, const QString& summary)
{
    if (!_batch_states_shown || idx >= _task_rows.size())
        return;
    const std::optional<ProgressRecord> r = batch->record(idx);
    if (!r)
        return;
    const QString total = QString::number(r->pieces.size());
    QString text;
    switch (r->file_status) {
    case FileStatus::failed:
        text = QStringLiteral("失败 ") + QString::number(r->fail) + QLatin1Char('/') + total;
        break;
    case FileStatus::completed:
        text = QStringLiteral("完成 ") + total;
        break;
    default:
        text = QStringLiteral("已取消");
        break;
    }
    _show_state(_task_rows.at(idx), text, summary);
}

// Files that a cancelled batch never reached.
void MainWindow::_show_batch_end()
{
    if (!_batch_states_shown)
        return;
    for (const int row : std::as_const(_task_rows)) {
        const QTableWidgetItem* item = table->item(row, 3);
        if (item && item->text() == QStringLiteral("等待"))
            _show_state(row, QStringLiteral("已取消"));
    }
}
