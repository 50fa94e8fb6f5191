// Mode settings: which parameter controls the selected mode uses, the hint line, and scene
// detection over the whole list.
#include "ui/main_window.h"

#include "engine/scene_detection.h"
#include "engine/text_format.h"
#include "ui/dialogs.h"
#include "ui/hint_text.h"
#include "ui/mode_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include <exception>
#include <utility>

void MainWindow::_mode_changed(SplitMode key)
{
    if (!_built)
        return;
    seg_spin->setEnabled(key == SplitMode::duration);
    parts_spin->setEnabled(key == SplitMode::equal);
    manual_edit->setEnabled(key == SplitMode::manual);
    size_spin->setEnabled(key == SplitMode::size);
    sens->setEnabled(key == SplitMode::scene);
    detect_btn->setEnabled(key == SplitMode::scene);
    _refresh_hint();
}

SplitMode MainWindow::_mode() const
{
    for (const ModeLabel& m : MODE_LABEL) {
        const QRadioButton* rb = mode_btns.value(m.mode);
        if (rb && rb->isChecked())
            return m.mode;
    }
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
    const QString key = sensitivity_key(sens_text);
    detect_btn->setEnabled(false);
    _show_busy(true);
    _log(QStringLiteral("开始检测场景切点（") + sens_text + QStringLiteral(" 灵敏度）…"));

    // The list as it is now: files added meanwhile wait for the next run, as after any run.
    QStringList paths;
    for (const FileEntry& e : std::as_const(files))
        paths << e.path;
    _detect_total = 0;
    _detect_then = std::move(then);
    _detection_job = _jobs->start([this, paths, key](const JobContext& job) {
        for (int i = 0; i < paths.size() && !job.stopped(); ++i) {
            const QString& path = paths[i];
            try {
                const QList<double> cuts = detect_file(path, key);
                job.post([this, i, path, cuts] { _detected(i, path, cuts); });
            } catch (const std::exception& e) {
                const QString line = QStringLiteral("  ") + base_name(path)
                                     + QStringLiteral("：检测失败（")
                                     + left_chars(QString::fromUtf8(e.what()), 80)
                                     + QStringLiteral("）");
                job.post([this, line] { _log(line); });
            }
        }
        job.post([this] { _detect_end(false); });
    });
}

void MainWindow::_detected(int row, const QString& path, const QList<double>& cuts)
{
    scene_cuts.insert(path, cuts);
    const int n = static_cast<int>(cuts.size());
    _detect_total += n;
    _set_cell(row, 3, QStringLiteral("切点 ") + QString::number(n));
    _log(QStringLiteral("  ") + base_name(path) + QStringLiteral("：检出 ") + QString::number(n)
         + QStringLiteral(" 个切点"));
}

void MainWindow::_detect_end(bool cancelled)
{
    _detection_job.reset();
    _log(cancelled ? QStringLiteral("检测已取消。")
                   : QStringLiteral("检测完成，共 ") + QString::number(_detect_total)
                         + QStringLiteral(" 个切点。"));
    // The mode may have changed while the run went on.
    detect_btn->setEnabled(_mode() == SplitMode::scene);
    if (!_starting)
        _show_busy(false);
    if (auto then = std::exchange(_detect_then, {}))
        then(cancelled ? std::nullopt : std::optional<int>(_detect_total));
}
