// Mode settings: which parameter controls the selected mode uses, the hint line, and scene
// detection over the whole list.
#include "ui/main_window.h"

#include "batch/scene_pass.h"
#include "engine/scene_detection.h"
#include "planning/method_hints.h"
#include "ui/dialogs.h"
#include "ui/mode_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include <utility>

// Choosing a mode decides which parameter controls are live and what the hint says; in scene mode
// the detect button can also run an analysis of the list. That analysis works on a background job,
// which posts each file's result back to the window, where the cuts are stored by path for later
// use. Its end, normal or cancelled, goes through _detect_end, which restores the controls and
// hands the total to whoever asked for the run.
void MainWindow::_mode_changed(SplitMode key)
{
    // _build checks the default radio button before the parameter controls exist, and that signal
    // lands here; the constructor calls again once all is built.
    if (!_built)
        return;
    seg_spin->setEnabled(key == SplitMode::duration);
    parts_spin->setEnabled(key == SplitMode::equal);
    manual_edit->setEnabled(key == SplitMode::manual);
    size_spin->setEnabled(key == SplitMode::size);
    sens->setEnabled(key == SplitMode::scene);
    detect_btn->setEnabled(key == SplitMode::scene);
    list_row->setVisible(key == SplitMode::list);
    _refresh_hint();
}

SplitMode MainWindow::_mode() const
{
    for (const ModeLabel& m : MODE_LABEL) {
        const QRadioButton* rb = mode_btns.value(m.mode);
        if (rb && rb->isChecked())
            return m.mode;
    }
    // Reached only when no mode button is checked.
    return SplitMode::duration;
}

void MainWindow::_refresh_hint()
{
    if (!_built)
        return;
    const QString text = hint_text(_mode(), trim_head->isChecked() || trim_tail->isChecked(),
                                   fast->isChecked(), smart_cut->isChecked());
    hint_lbl->setText(text);
    hint_lbl->setVisible(!text.isEmpty());
}

void MainWindow::_detect()
{
    // One analysis of the list at a time; a batch start runs its own when it needs one.
    if (_detection_job || _starting)
        return;
    if (files.isEmpty()) {
        show_information(this, QStringLiteral("提示"), QStringLiteral("请先添加视频文件。"));
        return;
    }
    if (ffmpeg.isEmpty()) {
        show_warning(this, QStringLiteral("缺少引擎"),
                     QStringLiteral("未找到 ffmpeg.exe，请确认 ffmpeg 文件夹与程序放在一起。"));
        return;
    }
    _detect_run();
}

QList<double> MainWindow::detect_file(const QString& path, const QString& sensitivity)
{
    return detect_scene_changes(path, ffmpeg, sensitivity);
}

void MainWindow::_detect_run(std::function<void(std::optional<int>)> then)
{
    const QString sens_text = sens->currentText();
    // Read here because the job's thread must not touch the widgets.
    const QString key = sensitivity_key(sens_text);
    detect_btn->setEnabled(false);
    _show_busy(true);
    _log(scene_pass_start_line(sens_text));

    // The list as it is now: files added meanwhile wait for the next run, as after any run.
    QStringList paths;
    for (const FileEntry& e : std::as_const(files))
        paths << e.path;
    _detect_total = 0;
    // Stored before the job starts, so that _detect_end finds it however soon the run ends.
    _detect_then = std::move(then);
    _detection_job = _jobs->start([this, paths, key](const JobContext& job) {
        run_scene_pass(
            paths, key,
            [this](const QString& path, const QString& k) { return detect_file(path, k); },
            [this, &job](const SceneFileResult& r) {
                // An empty list of cuts is still a result and shows as 0; without a result the
                // row's state and any earlier cuts stay.
                if (r.cuts) {
                    job.post([this, r] { _detected(r.index, r.path, *r.cuts, r.line); });
                } else {
                    job.post([this, line = r.line] { _log(line); });
                }
            },
            job.stop_flag());
        job.post([this] { _detect_end(false); });
    });
}

void MainWindow::_detected(int row, const QString& path, const QList<double>& cuts,
                           const QString& line)
{
    // A repeated run replaces the file's cuts, while the total restarts at 0: files with 3 and 2
    // cuts give 5 each time.
    scene_cuts.insert(path, cuts);
    const int n = static_cast<int>(cuts.size());
    _detect_total += n;
    _set_state(row, QStringLiteral("切点 ") + QString::number(n));
    _log(line);
}

void MainWindow::_detect_end(bool cancelled)
{
    _detection_job.reset();
    _log(scene_pass_end_line(cancelled, _detect_total));
    // The mode may have changed while the run went on.
    detect_btn->setEnabled(_mode() == SplitMode::scene);
    // During a batch start the window stays busy, as the start is still under way.
    if (!_starting)
        _show_busy(false);
    // Emptied before the call, so a continuation that starts another detection keeps its new one.
    // It gets nullopt for a cancelled run, but 0 for a finished run without cuts.
    if (auto then = std::exchange(_detect_then, {}))
        then(cancelled ? std::nullopt : std::optional<int>(_detect_total));
}
