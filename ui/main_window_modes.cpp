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
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include <exception>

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
                                   fast->isChecked());
    hint_lbl->setText(text);
    hint_lbl->setVisible(!text.isEmpty());
}

void MainWindow::_detect()
{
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

int MainWindow::_detect_run()
{
    const QString sens_text = sens->currentText();
    const QString key = sensitivity_key(sens_text);
    detect_btn->setEnabled(false);
    _log(QStringLiteral("开始检测场景切点（%1 灵敏度）…").arg(sens_text));
    // Shows the disabled button and the line above before the analysis blocks the window.
    QCoreApplication::processEvents();

    int total = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i].path;
        const QString name = base_name(path);
        try {
            const QList<double> cuts = detect_file(path, key);
            scene_cuts.insert(path, cuts);
            const int n = static_cast<int>(cuts.size());
            total += n;
            _set_cell(i, 3, QStringLiteral("切点 %1").arg(n));
            _log(QStringLiteral("  %1：检出 %2 个切点").arg(name).arg(n));
        } catch (const std::exception& e) {
            _log(QStringLiteral("  %1：检测失败（%2）")
                     .arg(name, left_chars(QString::fromUtf8(e.what()), 80)));
        }
    }
    _log(QStringLiteral("检测完成，共 %1 个切点。").arg(total));
    detect_btn->setEnabled(true);
    return total;
}
