#pragma once
// The program's one window: the file list, the split settings, the batch controls and the log.
// Its member functions live in several files by concern: main_window_build.cpp (construction,
// layout, log), main_window_files.cpp (the file list), main_window_modes.cpp (mode settings,
// hint and scene detection), main_window_batch.cpp (starting and following a batch).
//
// The controls and the state are public so that tests can drive the window as a user would and
// look at what it shows.

#include "batch/batch_settings.h"
#include "batch/file_entry.h"
#include "engine/probe.h"
#include "planning/segment.h"
#include "split/split_task.h"
#include "ui/background_jobs.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class PlanPreviewDialog;
class BatchRun;
struct BatchPlanning;
struct EngineHealth;
struct PlannedFile;
struct PreviewFile;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // engine_path: the FFmpeg path to use; absent means look it up (get_ffmpeg_path). An empty
    // text means there is no engine.
    explicit MainWindow(std::optional<QString> engine_path = std::nullopt,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- state ---
    QList<FileEntry> files;                   // in the order of the table's rows
    BatchRun* batch = nullptr;                // the last batch started, with its worker and store
    QHash<QString, QList<double>> scene_cuts; // detected cut times per file path
    QString ffmpeg;                           // the engine path; empty when none was found
    bool _built = false;
    QList<SplitTask> _tasks;                  // the running or last batch

    // --- controls ---
    QLineEdit* out_edit = nullptr;
    QTableWidget* table = nullptr;
    QMap<SplitMode, QRadioButton*> mode_btns;
    QSpinBox* seg_spin = nullptr;
    QSpinBox* parts_spin = nullptr;
    QLineEdit* manual_edit = nullptr;
    QSpinBox* size_spin = nullptr;
    QComboBox* sens = nullptr;
    QPushButton* detect_btn = nullptr;
    QWidget* list_row = nullptr;          // shown in the named-points mode only
    QPlainTextEdit* list_edit = nullptr;  // named points pasted for every file
    QCheckBox* trim_head = nullptr;
    QSpinBox* trim_head_s = nullptr;
    QCheckBox* trim_tail = nullptr;
    QSpinBox* trim_tail_s = nullptr;
    QComboBox* quality = nullptr;
    QCheckBox* fast = nullptr;
    QCheckBox* smart_cut = nullptr;  // exact cuts re-encode only the pictures next to them
    QLabel* hint_lbl = nullptr;
    QPushButton* preview_btn = nullptr;  // 预览切割方案
    QPushButton* start_btn = nullptr;
    QPushButton* cancel_btn = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* count_lbl = nullptr;
    QPlainTextEdit* log = nullptr;
    QPointer<PlanPreviewDialog> preview_dialog;  // the last preview, while it is open

    // --- construction and log ---
    void _build();
    void _log(const QString& s);  // one new line at the end of the log panel

    // --- the file list ---
    void _pick_files();
    void _pick_folder();
    void _add(const QStringList& paths);
    bool _append(const QString& path);
    void _probe(int idx);
    void _clear();
    void _pick_outdir();

    // --- mode settings, hint and detection ---
    void _mode_changed(SplitMode key);
    SplitMode _mode() const;
    void _refresh_hint();
    void _detect();
    // Detection over the whole list runs off the window's thread; its lines and cells arrive
    // file by file. then (when given) gets the total number of cut points, or nothing when the
    // run was cancelled.
    void _detect_run(std::function<void(std::optional<int> total)> then = {});

    // --- batch ---
    void _preview();  // plans as _start does, creates nothing, and shows the plan
    void _start();
    void _poll();
    void _one_done(int idx, bool cancelled, const QString& summary);
    void _all_done(bool cancelled, const QString& summary);
    void _cancel();

    // True while the window waits for an analysis of its own: the self-check, a row's probe,
    // scene detection, or the checks and planning of a batch start. A running batch is not
    // counted.
    bool is_busy() const;

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

protected:
    void closeEvent(QCloseEvent* event) override;

    // The engine calls of the file list and detection, overridable so that tests can make them
    // fail in ways a real engine does not.
    virtual RobustDuration probe_file(const QString& path);
    virtual QList<double> detect_file(const QString& path, const QString& sensitivity);

private:
    void _set_cell(int row, int col, const QString& text);
    // The 状态 column: a state known before any batch (kept, to come back when the list
    // changes after a batch), and the states a batch shows (main_window_states.cpp).
    void _set_state(int row, const QString& text);
    void _show_state(int row, const QString& text, const QString& tip = {});
    void _show_batch_states(const QList<int>& rows, const QHash<int, QString>& skips);
    void _restore_ready_states();
    void _follow_batch_states();
    void _show_file_done(int idx, const QString& summary);
    void _show_batch_end();
    // The self-check's line: the log's first line, with what was logged meanwhile after it.
    void _self_check_done(const QString& line);
    bool _batch_running() const;
    // Stops every analysis and the batch, and waits for their threads: for closing the window.
    void _stop_everything();
    void _schedule_probe(int idx);
    void _run_due_probe();
    void _probe_done(int idx, int generation, const std::optional<RobustDuration>& result,
                     const QString& error);
    void _detected(int row, const QString& path, const QList<double>& cuts, const QString& line);
    void _detect_end(bool cancelled);
    // The steps of a batch start or a preview (main_window_start.cpp, main_window_preview.cpp):
    // the checks, then after the engine's self-check, after the scene detection and after
    // planning; _end_start gives the start up.
    enum class StartPurpose { cut, preview };
    void _begin(StartPurpose purpose);
    void _start_checked(const EngineHealth& health);
    BatchSettings _read_settings(SplitMode mode) const;
    void _start_planning(const BatchSettings& b);
    BatchPlanning _planning() const;
    void _plan_batch(const BatchSettings& b);
    void _plan_preview(const BatchSettings& b);
    void _take_duration(int generation, const PlannedFile& f);
    void _start_batch(const QList<SplitTask>& tasks, const QList<int>& rows,
                      const QHash<int, QString>& skips);
    void _preview_ready(const BatchSettings& b, const QList<PreviewFile>& shown);
    void _start_previewed(const BatchSettings& b);
    void _end_start();
    // While an analysis or a start is under way, 取消 stops it and 开始分割 waits.
    void _show_busy(bool busy);
    void _set_start_enabled(bool enabled);  // 开始分割 and 预览切割方案 together

    QSet<QString> _paths;  // the paths of `files`, for the duplicate test
    int _list_generation = 0;  // changes when the list is cleared: results for old rows are dropped
    BackgroundJobs* _jobs = nullptr;
    bool _self_check_pending = false;
    QStringList _held_log;  // lines logged before the self-check's line arrived
    bool _probe_running = false;
    BackgroundJobs::Handle _detection_job;
    int _detect_total = 0;
    std::function<void(std::optional<int>)> _detect_then;
    bool _starting = false;  // a start or a preview is checking and planning
    StartPurpose _purpose = StartPurpose::cut;
    BackgroundJobs::Handle _start_job;  // its self-check or planning
    QStringList _ready_states;  // per row, the 状态 text known before any batch
    bool _batch_states_shown = false;  // the 状态 column shows the last batch
    QList<int> _task_rows;  // the row of each task of _tasks

    // The delayed probes of new rows: each row's probe is due 50 ms after the row was added.
    // One timer serves them all, in row order, one per turn of the event loop. (Thousands of
    // pending timers would make every timer start and stop in the program slow.)
    struct PendingProbe {
        qint64 due_ms;
        int idx;
    };
    std::deque<PendingProbe> _pending_probes;
    QTimer* _probe_timer = nullptr;
    QElapsedTimer _probe_clock;
};
