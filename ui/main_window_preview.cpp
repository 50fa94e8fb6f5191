// 预览切割方案: the planning of 开始分割 with nothing created, shown in a dialog from which the
// batch can be started with the same settings.
#include "ui/main_window.h"

#include "batch/batch_run.h"
#include "ui/plan_preview_dialog.h"

// The preview takes every step of a start but the last: the same checks, boxes and planning,
// with no folder created, and a dialog with the plan where the batch would start.
void MainWindow::_preview()
{
    _begin(StartPurpose::preview);
}

void MainWindow::_plan_preview(const BatchSettings& b)
{
    _log(preview_start_line(files.size()));
    const int generation = _list_generation;
    _start_job = _jobs->start([this, planning = _planning(), b, generation](const JobContext& job) mutable {
        planning.stop = job.stop_flag();
        QList<PreviewFile> shown;
        plan_batch(planning, b, [&](const PlannedFile& f) {
            shown << preview_file(f);
            job.post([this, generation, f] { _take_duration(generation, f); });
        });
        if (!job.stopped())
            job.post([this, b, shown] { _preview_ready(b, shown); });
    });
}

void MainWindow::_preview_ready(const BatchSettings& b, const QList<PreviewFile>& shown)
{
    _end_start();
    delete preview_dialog;
    preview_dialog = new PlanPreviewDialog(shown, this);
    preview_dialog->setAttribute(Qt::WA_DeleteOnClose);
    preview_dialog->setWindowModality(Qt::WindowModal);
    connect(preview_dialog, &PlanPreviewDialog::start_requested, this,
            [this, b] { _start_previewed(b); });
    preview_dialog->show();
}

// The previewed settings, planned again as a start plans them, so that the batch cuts what the
// preview showed: the keyframe listings are cached by now, and the output folders are created
// this time.
void MainWindow::_start_previewed(const BatchSettings& b)
{
    if (_batch_running() || _starting || _detection_job || files.isEmpty())
        return;
    _purpose = StartPurpose::cut;
    _starting = true;
    _show_busy(true);
    _start_planning(b);
}
