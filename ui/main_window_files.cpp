// The file list: adding files and folders (dialogs, drag and drop), the delayed duration probe
// of each new row, clearing, and choosing the output folder.
#include "ui/main_window.h"

#include "batch/folder_walk.h"
#include "engine/text_format.h"
#include "engine/time_size_text.h"
#include "batch/batch_run.h"
#include "ui/dialogs.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>

void MainWindow::_pick_files()
{
    const QStringList chosen = pick_files(
        this, QStringLiteral("选择视频/音频"),
        QStringLiteral("视频音频 (*.mp4 *.mov *.mkv *.avi *.flv *.wmv *.webm *.ts *.mp3 *.wav *.flac *.aac *.m4a *.ogg *.wma);;所有文件 (*.*)"));
    if (!chosen.isEmpty())
        _add(chosen);
}

void MainWindow::_pick_folder()
{
    const QString folder = pick_folder(this, QStringLiteral("选择文件夹"));
    if (!folder.isEmpty())
        _add({folder});
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    const QList<QUrl> urls = event->mimeData()->urls();
    for (const QUrl& u : urls) {
        const QString p = u.toLocalFile();
        if (!p.isEmpty())
            paths << p;
    }
    event->acceptProposedAction();
    _add(paths);
}

void MainWindow::_add(const QStringList& paths)
{
    int added = 0;
    for (const QString& p : paths) {
        if (QFileInfo(p).isDir()) {
            walk_media_folder(p, [&](const QString& path) {
                if (_append(path))
                    ++added;
            });
        } else if (_append(p)) {
            ++added;
        }
    }
    // The last batch's states belong to the list it cut; a running batch keeps showing its own.
    if (added > 0 && !_batch_running())
        _restore_ready_states();
    _log(QStringLiteral("已添加 ") + QString::number(added) + QStringLiteral(" 个文件，共 ")
         + QString::number(files.size()) + QStringLiteral(" 个"));
}

bool MainWindow::_append(const QString& path)
{
    if (_paths.contains(path))
        return false;

    FileEntry e;
    e.path = path;
    const QFileInfo fi(path);
    e.size = fi.exists() ? fi.size() : 0;
    e.is_audio = is_audio_file(path);

    files.append(e);
    _paths.insert(path);
    const int row = table->rowCount();
    table->insertRow(row);
    _set_cell(row, 0, base_name(path));
    _set_cell(row, 1, QStringLiteral("—"));
    _set_cell(row, 2, format_size(static_cast<double>(e.size)));
    _set_state(row, QStringLiteral("待检测"));

    _schedule_probe(row);
    return true;
}

void MainWindow::_schedule_probe(int idx)
{
    // Without an engine nothing is ever probed: the row keeps "—" and "待检测".
    if (ffmpeg.isEmpty())
        return;
    constexpr qint64 delay_ms = 50;
    if (!_probe_timer) {
        _probe_timer = new QTimer(this);
        _probe_timer->setSingleShot(true);
        _probe_timer->setTimerType(Qt::PreciseTimer);
        connect(_probe_timer, &QTimer::timeout, this, &MainWindow::_run_due_probe);
        _probe_clock.start();
    }
    _pending_probes.push_back({_probe_clock.elapsed() + delay_ms, idx});
    if (!_probe_running && !_probe_timer->isActive())
        _probe_timer->start(static_cast<int>(delay_ms));
}

// Probes arrive in the order they were scheduled, so the queue is also ordered by due time.
// One probe runs at a time, in row order; the next starts when the last one's result is in.
void MainWindow::_run_due_probe()
{
    if (_probe_running || _pending_probes.empty())
        return;
    const qint64 now = _probe_clock.elapsed();
    if (_pending_probes.front().due_ms > now) {
        _probe_timer->start(static_cast<int>(_pending_probes.front().due_ms - now));
        return;
    }
    const int idx = _pending_probes.front().idx;
    _pending_probes.pop_front();
    _probe(idx);
}

RobustDuration MainWindow::probe_file(const QString& path)
{
    return probe_duration_robust(path, ffmpeg);
}

// Starts the row's probe off the window's thread; _probe_done fills the row in.
void MainWindow::_probe(int idx)
{
    if (idx >= files.size() || ffmpeg.isEmpty()) {
        _run_due_probe();
        return;
    }
    _probe_running = true;
    const int generation = _list_generation;
    _jobs->start([this, idx, generation, path = files[idx].path](const JobContext& job) {
        std::optional<RobustDuration> result;
        QString error;
        try {
            result = probe_file(path);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        job.post([this, idx, generation, result, error] {
            _probe_done(idx, generation, result, error);
        });
    });
}

void MainWindow::_probe_done(int idx, int generation, const std::optional<RobustDuration>& result,
                             const QString& error)
{
    _probe_running = false;
    // A row of a list cleared meanwhile is gone; its result is dropped.
    if (generation == _list_generation && idx < files.size()) {
        const QString name = base_name(files[idx].path);
        if (result) {
            files[idx].dur = result->duration;
            files[idx].media = result->media;
            const bool ok = result->duration > 0;
            _set_cell(idx, 1, ok ? format_time(result->duration) : QStringLiteral("读不出"));
            _set_state(idx, ok ? QStringLiteral("就绪") : QStringLiteral("读不出时长"));
            if (!result->note.isEmpty())
                _log(QStringLiteral("  ") + name + QStringLiteral("：") + result->note);
        } else {
            _set_state(idx, QStringLiteral("探测失败"));
            _log(QStringLiteral("  ") + name + QStringLiteral("：预探测失败（")
                 + left_chars(error, 60) + QStringLiteral("）"));
        }
    }
    _run_due_probe();
}

void MainWindow::_clear()
{
    // Detection and a batch start work on the list as it is: clearing waits for them too.
    if (_batch_running() || _starting || _detection_job) {
        show_information(this, QStringLiteral("提示"), QStringLiteral("任务进行中，无法清空。"));
        return;
    }
    files.clear();
    _paths.clear();
    ++_list_generation;
    _pending_probes.clear();
    table->setRowCount(0);
    _ready_states.clear();
    _batch_states_shown = false;
    scene_cuts.clear();
    log->clear();
    _held_log.clear();
}

void MainWindow::_pick_outdir()
{
    const QString folder = pick_folder(this, QStringLiteral("选择输出目录"));
    if (!folder.isEmpty())
        out_edit->setText(folder);
}

void MainWindow::_set_cell(int row, int col, const QString& text)
{
    table->setItem(row, col, new QTableWidgetItem(text));
}
