// Starting a batch: the checks and boxes, the settings read once, the planning of every file by
// the batch core off the window's thread, and the start of the worker. A preview takes the same
// steps up to the worker.
#include "ui/main_window.h"

#include "batch/batch_file_plan.h"
#include "batch/batch_follow.h"
#include "batch/output_folder.h"
#include "engine/ffmpeg_location.h"
#include "batch/batch_run.h"
#include "ui/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

void MainWindow::_show_busy(bool busy)
{
    _set_start_enabled(!busy);
    cancel_btn->setEnabled(busy);
}

void MainWindow::_set_start_enabled(bool enabled)
{
    start_btn->setEnabled(enabled);
    preview_btn->setEnabled(enabled);
}

void MainWindow::_start()
{
    _begin(StartPurpose::cut);
}

void MainWindow::_begin(StartPurpose purpose)
{
    // 1-3. Checks that need no FFmpeg run.
    if (_batch_running())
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
    _purpose = purpose;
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
            _start_planning(_read_settings(mode));
        });
        return;
    }
    _start_planning(_read_settings(mode));
}

// 7. The settings of the whole batch, read once.
BatchSettings MainWindow::_read_settings(SplitMode mode) const
{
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
    b.cut_list = list_edit->toPlainText();
    b.trim_head = trim_head->isChecked();
    b.trim_head_s = trim_head_s->value();
    b.trim_tail = trim_tail->isChecked();
    b.trim_tail_s = trim_tail_s->value();
    return b;
}

void MainWindow::_start_planning(const BatchSettings& b)
{
    // 8. The output folder: created by a start, only asked about by a preview.
    if (!b.out_dir.isEmpty()) {
        const OutputDirCheck check = check_output_dir(b.out_dir, _purpose == StartPurpose::cut);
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
    if (_purpose == StartPurpose::preview)
        _plan_preview(b);
    else
        _plan_batch(b);
}

BatchPlanning MainWindow::_planning() const
{
    BatchPlanning planning;
    planning.files = files;
    planning.ffmpeg = ffmpeg;
    planning.scene_cuts = scene_cuts;
    planning.dry_run = _purpose == StartPurpose::preview;
    return planning;
}

// 9. Plans every file off the window's thread. Each file's lines are written in list order as
// its planning ends; a fresh duration goes back into the list.
void MainWindow::_plan_batch(const BatchSettings& b)
{
    const int generation = _list_generation;
    _start_job = _jobs->start([this, planning = _planning(), b, generation](const JobContext& job) mutable {
        planning.stop = job.stop_flag();
        QList<int> rows;            // the row of each task
        QHash<int, QString> skips;  // the rows skipped, with the reason
        const QList<SplitTask> tasks = plan_batch(planning, b, [&](const PlannedFile& f) {
            if (f.task)
                rows << f.index;
            else
                skips.insert(f.index, f.skip_reason);
            job.post([this, generation, f] {
                for (const QString& line : f.lines)
                    _log(line);
                _take_duration(generation, f);
            });
        });
        job.post([this, tasks, rows, skips] { _start_batch(tasks, rows, skips); });
    });
}

void MainWindow::_take_duration(int generation, const PlannedFile& f)
{
    if (generation == _list_generation && f.index < files.size()
        && files[f.index].path == f.entry.path) {
        files[f.index].dur = f.entry.dur;
        files[f.index].media = f.entry.media;
    }
}

void MainWindow::_end_start()
{
    _starting = false;
    _start_job.reset();
    if (!_batch_running())
        _show_busy(false);
}

void MainWindow::_start_batch(const QList<SplitTask>& tasks, const QList<int>& rows,
                              const QHash<int, QString>& skips)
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
    _set_start_enabled(false);
    cancel_btn->setEnabled(true);
    cancel_btn->setText(QStringLiteral("取消"));
    bar->setValue(0);

    delete batch;
    _tasks = tasks;
    _show_batch_states(rows, skips);
    batch = new BatchRun(tasks, ffmpeg, this);
    connect(batch, &BatchRun::file_done, this, [this](int idx, const QString& summary) {
        _one_done(idx, false, summary);
    });
    connect(batch, &BatchRun::finished, this, &MainWindow::_all_done);
    connect(batch, &BatchRun::progressed, this, &MainWindow::_poll);
    batch->start(500);
}
