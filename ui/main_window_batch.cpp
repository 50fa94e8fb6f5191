// Starting a batch (checks and dialogs; the batch core plans every file off the window's thread),
// following its progress, its end with the completion box, cancelling, and closing the window
// while a batch runs.
#include "ui/main_window.h"

#include "batch/batch_file_plan.h"
#include "batch/batch_follow.h"
#include "batch/output_folder.h"
#include "engine/ffmpeg_location.h"
#include "split/split_worker.h"
#include "ui/dialogs.h"
#include "ui/folder_opener.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

MainWindow::~MainWindow()
{
    _stop_everything();
}

void MainWindow::_stop_batch_now()
{
    if (!worker || !worker->isRunning())
        return;
    // The batch's notifications have nobody to reach any more.
    disconnect(worker, nullptr, this, nullptr);
    if (_poll_timer)
        _poll_timer->stop();
    worker->stop_now();
    worker->wait();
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
    _stop_batch_now();
}

bool MainWindow::is_busy() const
{
    return _self_check_pending || _probe_running || !_pending_probes.empty() || _detection_job
           || _starting;
}

void MainWindow::_show_busy(bool busy)
{
    start_btn->setEnabled(!busy);
    cancel_btn->setEnabled(busy);
}

void MainWindow::_start()
{
    // 1-3. Checks that need no FFmpeg run.
    if (worker && worker->isRunning())
        return;
    // A box, the scene detection or the planning is still under way.
    if (_starting || _detection_job)
        return;
    if (files.isEmpty()) {
        show_information(this, QStringLiteral("提示"), QStringLiteral("请先添加文件。"));
        return;
    }
    if (ffmpeg.isEmpty()) {
        show_warning(this, QStringLiteral("缺少引擎"),
                     QStringLiteral("未找到 ffmpeg.exe，请确认 ffmpeg 文件夹与程序放在一起（ffmpeg\\bin\\ffmpeg.exe）。"));
        return;
    }

    // 4. The self-check again, off the window's thread.
    _starting = true;
    _show_busy(true);
    _start_job = _jobs->start([this, engine = ffmpeg](const JobContext& job) {
        const EngineHealth health = ffmpeg_health(engine);
        job.post([this, health] { _start_checked(health); });
    });
}

void MainWindow::_start_checked(const EngineHealth& health)
{
    _start_job.reset();
    if (!health.healthy) {
        _log(QStringLiteral("[引擎自检未通过] ") + health.message);
        show_warning(this, QStringLiteral("引擎无法运行"), health.message);
        _end_start();
        return;
    }

    // 5-6. The mode; scene mode needs cut points first.
    const SplitMode mode = _mode();
    if (mode == SplitMode::scene && scene_cuts.isEmpty()) {
        if (!ask_question(this, QStringLiteral("需要先检测切点"),
                          QStringLiteral("「关键帧分段」要先分析画面变化、找出切点，然后才能切。\n\n现在开始检测吗？\n（检测期间日志里会显示进度；长视频可能要几分钟）"))) {
            _end_start();
            return;
        }
        _detect_run([this, mode](std::optional<int> total) {
            if (!total) {  // cancelled
                _end_start();
                return;
            }
            if (*total <= 0) {
                show_information(this, QStringLiteral("没检测到切点"),
                                 QStringLiteral("这段视频里没有找到明显的画面切换点，所以没法按关键帧切。\n\n可以试试：\n· 把「灵敏度」调到「高」，再点「检测场景切点」重试\n· 或者改用「按时长 / 等分」来切"));
                _end_start();
                return;
            }
            _start_planning(mode);
        });
        return;
    }
    _start_planning(mode);
}

void MainWindow::_start_planning(SplitMode mode)
{
    // 7-8. Settings of the whole batch, and the output folder.
    BatchSettings b;
    b.mode = mode;
    b.quality = quality->currentText();
    b.fast = fast->isChecked();
    b.smart_cut = smart_cut->isChecked();
    b.out_dir = out_edit->text().trimmed();
    b.segment_seconds = seg_spin->value();
    b.parts = parts_spin->value();
    b.timestamps = manual_edit->text();
    b.segment_mb = size_spin->value();
    b.trim_head = trim_head->isChecked();
    b.trim_head_s = trim_head_s->value();
    b.trim_tail = trim_tail->isChecked();
    b.trim_tail_s = trim_tail_s->value();
    if (!b.out_dir.isEmpty()) {
        const OutputDirCheck check = check_output_dir(b.out_dir, true);
        switch (check.problem) {
        case OutputDirProblem::none:
            break;
        case OutputDirProblem::not_absolute:
            show_warning(this, QStringLiteral("输出目录无效"),
                         QStringLiteral("输出目录要填完整路径。\n\n也可以点右边的「选择…」挑一个文件夹，或者留空（默认放到源文件同目录下的「_分割结果」）。"));
            break;
        case OutputDirProblem::system_folder:
            show_warning(this, QStringLiteral("输出目录不可用"),
                         QStringLiteral("不允许写入系统目录，请换一个位置。"));
            break;
        case OutputDirProblem::cannot_create:
            show_warning(this, QStringLiteral("无法创建输出目录"),
                         QStringLiteral("创建这个目录失败了：\n") + b.out_dir
                             + QStringLiteral("\n\n") + check.error
                             + QStringLiteral("\n\n建议：留空（默认放到源文件同目录），或点「选择…」挑一个已有的文件夹。"));
            break;
        }
        if (check.problem != OutputDirProblem::none) {
            _end_start();
            return;
        }
    }

    // 9. Plan every file off the window's thread. Each file's lines are written in list order
    // as its planning ends; a fresh duration goes back into the list.
    BatchPlanning planning;
    planning.files = files;
    planning.ffmpeg = ffmpeg;
    planning.scene_cuts = scene_cuts;
    const int generation = _list_generation;
    _start_job = _jobs->start([this, planning, b, generation](const JobContext& job) mutable {
        planning.stop = job.stop_flag();
        const QList<SplitTask> tasks = plan_batch(planning, b, [&](const PlannedFile& f) {
            job.post([this, generation, i = f.index, entry = f.entry, lines = f.lines] {
                for (const QString& line : lines)
                    _log(line);
                if (generation == _list_generation && i < files.size()
                    && files[i].path == entry.path)
                    files[i].dur = entry.dur;
            });
        });
        job.post([this, tasks] { _start_batch(tasks); });
    });
}

void MainWindow::_end_start()
{
    _starting = false;
    _start_job.reset();
    if (!(worker && worker->isRunning()))
        _show_busy(false);
}

void MainWindow::_start_batch(const QList<SplitTask>& tasks)
{
    _start_job.reset();
    _starting = false;

    // 10. Nothing to do.
    if (tasks.isEmpty()) {
        _log(NO_TASK_LINE);
        show_information(this, NO_TASK_TITLE, NO_TASK_TEXT);
        _end_start();
        return;
    }

    // 11. Start: everything below completes before the event loop runs again, so no poll and no
    // notification can see the previous batch's list.
    _log(batch_start_line(tasks.size()));
    start_btn->setEnabled(false);
    cancel_btn->setEnabled(true);
    cancel_btn->setText(QStringLiteral("取消"));
    bar->setValue(0);

    if (worker) {
        disconnect(worker, nullptr, this, nullptr);
        worker->deleteLater();
    }
    _tasks = tasks;
    worker = new SplitWorker(tasks, ffmpeg, this);
    connect(worker, &SplitWorker::one_done, this, &MainWindow::_one_done, Qt::QueuedConnection);
    connect(worker, &SplitWorker::all_done, this, &MainWindow::_all_done, Qt::QueuedConnection);
    worker->start();

    delete _poll_timer;
    _poll_timer = new QTimer(this);
    connect(_poll_timer, &QTimer::timeout, this, &MainWindow::_poll);
    _poll_timer->start(500);
}

void MainWindow::_poll()
{
    if (!worker)
        return;
    const BatchProgress p = read_batch_progress(worker->store(), _tasks);
    bar->setValue(p.percent);
    count_lbl->setText(QString::number(p.done) + QLatin1Char('/') + QString::number(p.total));
}

void MainWindow::_one_done(int idx, bool cancelled, const QString& summary)
{
    Q_UNUSED(cancelled);
    if (!worker || idx < 0 || idx >= _tasks.size())
        return;
    for (const QString& line : file_done_lines(worker->store(), _tasks.at(idx), summary))
        _log(line);
}

void MainWindow::_all_done(bool cancelled, const QString& summary)
{
    if (_poll_timer)
        _poll_timer->stop();
    start_btn->setEnabled(true);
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
    if (worker && worker->isRunning()) {
        if (!worker->is_cancelled()) {
            worker->cancel();
            _log(CANCEL_REQUESTED_LINE);
            cancel_btn->setText(QStringLiteral("立即停止"));
        } else {
            worker->stop_now();
            _log(STOP_NOW_REQUESTED_LINE);
            cancel_btn->setEnabled(false);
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
        _log(QStringLiteral("任务结束：已取消"));
        _end_start();
    }
}

// Closing at any moment: every analysis and the batch stop (their FFmpeg killed, an unfinished
// piece deleted) and their threads end before the window goes.
void MainWindow::closeEvent(QCloseEvent* event)
{
    const bool batch_running = worker && worker->isRunning();
    _stop_everything();
    if (batch_running || !start_btn->isEnabled())
        _show_busy(false);
    QMainWindow::closeEvent(event);
}
