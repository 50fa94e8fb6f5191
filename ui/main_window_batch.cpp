// Following a batch: its progress, its end with the completion box, cancelling (a batch, or a
// start or preview under way), and closing the window while a batch runs.
#include "ui/main_window.h"

#include "batch/batch_follow.h"
#include "batch/batch_run.h"
#include "ui/dialogs.h"
#include "ui/folder_opener.h"
#include "ui/plan_preview.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

MainWindow::~MainWindow()
{
    _stop_everything();
}

bool MainWindow::_batch_running() const
{
    return batch && batch->is_running();
}

void MainWindow::_stop_everything()
{
    if (_probe_timer)
        _probe_timer->stop();
    _pending_probes.clear();
    if (_jobs)
        _jobs->stop_all_and_wait();
    _probe_running = false;
    _detection_job.reset();
    _detect_then = {};
    _start_job.reset();
    _starting = false;
    if (batch)
        batch->stop_now_and_wait();
}

bool MainWindow::is_busy() const
{
    return _self_check_pending || _probe_running || !_pending_probes.empty() || _detection_job
           || _starting;
}

void MainWindow::_poll()
{
    if (!batch)
        return;
    const BatchProgress p = batch->progress();
    bar->setValue(p.percent);
    count_lbl->setText(QString::number(p.done) + QLatin1Char('/') + QString::number(p.total));
    _follow_batch_states();
}

void MainWindow::_one_done(int idx, bool cancelled, const QString& summary)
{
    Q_UNUSED(cancelled);
    if (!batch || idx < 0 || idx >= _tasks.size())
        return;
    // The log panel keeps 800 lines: of each file, the last 8 of its record.
    for (const QString& line : file_done_lines(batch->record(idx), _tasks.at(idx), summary, 8))
        _log(line);
    _show_file_done(idx, summary);
}

void MainWindow::_all_done(bool cancelled, const QString& summary)
{
    _set_start_enabled(true);
    cancel_btn->setEnabled(false);
    cancel_btn->setText(QStringLiteral("取消"));
    // The counter as the batch ended, not as the last poll saw it half a second earlier: after
    // a normal end every task has been handled.
    _poll();
    if (!cancelled)
        count_lbl->setText(QString::number(_tasks.size()) + QLatin1Char('/')
                           + QString::number(_tasks.size()));
    bar->setValue(cancelled ? 0 : 100);
    _log(batch_end_line(summary));
    _show_batch_end();
    if (cancelled)
        return;

    const QStringList dirs = batch_output_dirs(_tasks);
    const bool open = show_completion_box(
        this, QStringLiteral("完成"), completion_text(dirs),
        QStringLiteral("打开输出目录"), QStringLiteral("关闭"));
    if (open && !dirs.isEmpty() && !open_folder(dirs.first()))
        _log(QStringLiteral("无法打开输出目录：") + dirs.first());
}

// While a batch runs, the first press lets the piece under way finish; a second press (the
// button then reads "立即停止") kills the running FFmpeg for an engine that hangs, deletes its
// unfinished piece and ends the batch as cancelled. While a start or a detection is under way,
// the press stops it.
void MainWindow::_cancel()
{
    if (_batch_running()) {
        switch (batch->press_cancel()) {
        case BatchRun::Press::cancel:
            _log(CANCEL_REQUESTED_LINE);
            cancel_btn->setText(QStringLiteral("立即停止"));
            break;
        case BatchRun::Press::stop_now:
            _log(STOP_NOW_REQUESTED_LINE);
            cancel_btn->setEnabled(false);
            break;
        case BatchRun::Press::none:
            break;
        }
        return;
    }
    if (_detection_job) {
        BackgroundJobs::stop(_detection_job);
        _log(CANCEL_REQUESTED_LINE);
        _detect_end(true);
        return;
    }
    if (_starting) {
        BackgroundJobs::stop(_start_job);
        _log(CANCEL_REQUESTED_LINE);
        _log(_purpose == StartPurpose::preview ? PREVIEW_CANCELLED_LINE
                                               : QStringLiteral("任务结束：已取消"));
        _end_start();
    }
}

// Closing at any moment: every analysis and the batch stop (their FFmpeg killed, an unfinished
// piece deleted) and their threads end before the window goes.
void MainWindow::closeEvent(QCloseEvent* event)
{
    const bool batch_running = _batch_running();
    _stop_everything();
    if (batch_running || !start_btn->isEnabled())
        _show_busy(false);
    QMainWindow::closeEvent(event);
}
