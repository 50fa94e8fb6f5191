/*
 * Runs one command-line job from input paths to exit code, in fixed stages: check the arguments,
 * test the engine, detect scenes if that mode is set, plan, then cut or print the plan. Checking
 * the engine, detection and planning each run on a helper thread while the calling thread keeps an
 * event loop going to hear Ctrl+C; cutting is driven by BatchRun's signals. The stages share one
 * list of per-file reports and one summary, filled as the run goes on, and the JSON report is
 * written from them at the end.
 */
#include "cli/cli_run.h"

#include "batch/batch_file_plan.h"
#include "batch/batch_follow.h"
#include "batch/batch_run.h"
#include "batch/folder_walk.h"
#include "batch/output_folder.h"
#include "batch/piece_results.h"
#include "batch/scene_pass.h"
#include "cli/console.h"
#include "cli/interrupt_watch.h"
#include "cli/json_report.h"
#include "engine/ffmpeg_location.h"
#include "engine/ffmpeg_run.h"
#include "engine/scene_detection.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

namespace {

// Runs work on a thread of its own under an AbortScope, while this thread goes on hearing
// Ctrl+C: a press sets the stop flag (which kills the thread's FFmpeg run). True when
// interrupted.
bool run_off_thread(const std::function<void(const std::atomic_bool* stop)>& work,
                    InterruptWatch& watch, const std::function<void()>& on_interrupt = {})
{
    // One flag serves both sides: the interrupt handler sets it, and the work and its AbortScope
    // read it. It lives on this stack frame, so the pointer handed to the work is good only during
    // this call.
    std::atomic_bool stop{false};
    QEventLoop loop;
    QThread* thread = QThread::create([&] {
        const AbortScope scope(&stop);
        work(&stop);
    });
    // Queued delivery matters: if the work ends before loop.exec() starts, the quit waits in the
    // event queue. A direct call would then be lost and the loop would never end.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    const QMetaObject::Connection c = QObject::connect(&watch, &InterruptWatch::interrupted, &loop, [&] {
        // exchange returns the old value, so on_interrupt runs for the first press only; further
        // presses in the same stage do nothing.
        if (!stop.exchange(true) && on_interrupt)
            on_interrupt();
    });
    thread->start();
    loop.exec();
    // finished is emitted slightly before the thread has really ended, and deleting a QThread that
    // still runs is fatal. The wait also makes results written by the work readable for the
    // caller.
    thread->wait();
    delete thread;
    QObject::disconnect(c);
    // This is true even when the work completed despite the press, so callers treat its results as
    // unusable whenever they get true.
    return stop.load();
}

// When error is set, files may hold a partial list and must not be used.
struct Inputs {
    QList<FileEntry> files;
    QString error;
};

// The files as 添加文件 / 添加文件夹 add them: folders walked, a path given twice added once.
Inputs collect_inputs(const QStringList& args)
{
    Inputs in;
    // Duplicates are recognised by the exact path text, in one set for all arguments, so a file
    // found in a folder and also named directly with the same path is added once.
    QSet<QString> seen;
    const auto append = [&](const QString& path) {
        if (seen.contains(path))
            return;
        seen.insert(path);
        FileEntry e;
        e.path = path;
        const QFileInfo fi(path);
        // A file that vanished after it was found gets size 0 and stays in the list.
        e.size = fi.exists() ? fi.size() : 0;
        e.is_audio = is_audio_file(path);
        in.files << e;
    };
    for (const QString& arg : args) {
        const QFileInfo fi(arg);
        if (!fi.exists()) {
            // The first missing path ends the collection, so one wrong name stops the whole run
            // before any work.
            in.error = QStringLiteral("找不到文件或文件夹：") + arg;
            return in;
        }
        // A file named directly is added without a check of its type here; only folders go through
        // the media walk.
        if (fi.isDir())
            walk_media_folder(arg, append);
        else
            append(arg);
    }
    return in;
}

}  // namespace

// Holds the state of a single run. Reports are appended and the summary is never reset, so each
// object is meant for one call of run().
class CliRun {
public:
    CliRun(const CliOptions& o, Console& console, InterruptWatch& watch)
        : o_(o), out_(console), watch_(watch)
    {
    }

    int run()
    {
        const int code = steps();
        summary_.exit_code = code;
        // Runs that failed, were interrupted or found no engine still get a report; only bad input
        // does not.
        if (!o_.json_path.isEmpty() && code != EXIT_BAD_INPUT) {
            if (const std::optional<QString> error = write_json_report(o_.json_path, o_, summary_, reports_)) {
                out_.error(QStringLiteral("无法写入 JSON 报告：") + o_.json_path + QStringLiteral("（")
                           + *error + QStringLiteral("）"));
                // A report that cannot be written turns a full success into EXIT_INCOMPLETE, but
                // does not hide a code that already tells of a problem.
                return code == EXIT_OK ? EXIT_INCOMPLETE : code;
            }
        }
        return code;
    }

private:
    int bad_input(const QString& line)
    {
        out_.error(QStringLiteral("chengjian-cli：") + line);
        return EXIT_BAD_INPUT;
    }

    int steps()
    {
        // Everything the arguments name is checked before anything is touched.
        const Inputs in = collect_inputs(o_.inputs);
        if (!in.error.isEmpty())
            return bad_input(in.error);
        if (in.files.isEmpty())
            return bad_input(QStringLiteral("给出的文件夹里没有视频或音频文件。"));
        BatchSettings b = o_.settings;
        if (!b.out_dir.isEmpty()) {
            // The path is made absolute against the current folder and cleaned before it is
            // checked, so "out/../cuts" is checked, created and shown as the cuts folder itself.
            b.out_dir = QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(b.out_dir)));
            const OutputDirCheck check = check_output_dir(b.out_dir, false);
            if (check.problem == OutputDirProblem::system_folder)
                return bad_input(QStringLiteral("输出目录不可用：不允许写入系统目录，请换一个位置。"));
            if (check.problem != OutputDirProblem::none)
                return bad_input(QStringLiteral("无法创建输出目录：") + b.out_dir + QStringLiteral("（")
                                 + check.error + QStringLiteral("）"));
        }
        // Only the parent folder has to exist, since the report file is new. Checking now avoids
        // learning of a wrong path after a long batch.
        if (!o_.json_path.isEmpty() && !QFileInfo(QFileInfo(o_.json_path).absolutePath()).isDir())
            return bad_input(QStringLiteral("--json 的文件夹不存在：") + o_.json_path);
        // Each input gets a report in the same order, which planning relies on when it finds a
        // report by file index. Files that are never planned still show up in the JSON.
        for (const FileEntry& e : in.files) {
            FileReport r;
            r.entry = e;
            reports_ << r;
        }

        // The engine and its self-check.
        QString ffmpeg = o_.ffmpeg.isEmpty() ? get_ffmpeg_path() : o_.ffmpeg;
        // A bare name ("--ffmpeg ffmpeg") is looked for on the search path.
        if (!o_.ffmpeg.isEmpty() && !QFileInfo(ffmpeg).isFile() && !ffmpeg.contains(QLatin1Char('/'))
            && !ffmpeg.contains(QLatin1Char('\\')))
            ffmpeg = QStandardPaths::findExecutable(ffmpeg);
        summary_.ffmpeg = ffmpeg;
        if (ffmpeg.isEmpty() && !o_.ffmpeg.isEmpty()) {
            out_.error(QStringLiteral("找不到 ffmpeg：") + o_.ffmpeg);
            return EXIT_NO_ENGINE;
        }
        if (ffmpeg.isEmpty()) {
            out_.error(QStringLiteral("未找到 ffmpeg.exe，请确认 ffmpeg 文件夹与程序放在一起（ffmpeg\\bin\\ffmpeg.exe），或用 --ffmpeg 指定。"));
            return EXIT_NO_ENGINE;
        }
        if (!o_.ffmpeg.isEmpty() && !QFileInfo(o_.ffmpeg).isFile()) {
            out_.error(QStringLiteral("找不到 ffmpeg：") + o_.ffmpeg);
            return EXIT_NO_ENGINE;
        }
        EngineHealth health;
        // No callback is passed for a press because interrupted_before_batch prints the lines
        // itself. health is filled on the other thread and read only after that thread has been
        // joined.
        if (run_off_thread([&](const std::atomic_bool*) { health = ffmpeg_health(ffmpeg); }, watch_))
            return interrupted_before_batch();
        if (!health.healthy) {
            out_.log(QStringLiteral("[引擎自检未通过] ") + health.message);
            return EXIT_NO_ENGINE;
        }
        out_.log(QStringLiteral("引擎自检：") + health.message);
        out_.log(QStringLiteral("已添加 ") + QString::number(in.files.size()) + QStringLiteral(" 个文件，共 ")
                 + QString::number(in.files.size()) + QStringLiteral(" 个"));

        // The output folder is made only now, when a real run is sure to start planning.
        if (!b.out_dir.isEmpty() && !o_.dry_run) {
            if (const std::optional<QString> error = create_folder(b.out_dir))
                return bad_input(QStringLiteral("无法创建输出目录：") + b.out_dir + QStringLiteral("（")
                                 + *error + QStringLiteral("）"));
        }

        BatchPlanning planning;
        planning.files = in.files;
        planning.ffmpeg = ffmpeg;
        planning.dry_run = o_.dry_run;
        // Detection has to finish before planning, which takes its cut points from scene_cuts. Any
        // code but EXIT_OK ends the run here with nothing planned.
        if (b.mode == SplitMode::scene) {
            const int code = detect(ffmpeg, in.files, planning.scene_cuts);
            if (code != EXIT_OK)
                return code;
        }

        QList<SplitTask> tasks;
        const bool stopped = run_off_thread(
            [&](const std::atomic_bool* stop) {
                // The flag belongs to run_off_thread and does not exist earlier, so it can be
                // handed to the planner only from inside the work.
                planning.stop = stop;
                tasks = plan_batch(planning, b, [&](const PlannedFile& f) {
                    // Plans that arrive after a press are dropped, so nothing more is logged after
                    // the cancel line and those files stay unplanned in the report.
                    if (stop->load())
                        return;
                    for (const QString& line : f.lines)
                        out_.log(line);
                    // The index is the file's position in the input list, not in the task list,
                    // which has no entry for skipped files.
                    FileReport& r = reports_[f.index];
                    r.entry = f.entry;
                    r.planned = true;
                    r.plan_lines = f.lines;
                    r.task = f.task;
                    r.skip_reason = f.skip_reason;
                    // These are the pieces as planned; cut() replaces them with the real outcomes,
                    // while a dry run reports them as they are.
                    if (f.task)
                        r.pieces = planned_pieces(*f.task);
                });
            },
            watch_, [this] { out_.log(CANCEL_REQUESTED_LINE); });
        // Tasks planned before the press are thrown away: an interrupted planning stage never
        // starts cutting.
        if (stopped) {
            out_.log(batch_end_line(QStringLiteral("已取消")));
            summary_.interrupted = true;
            return EXIT_INTERRUPTED;
        }
        // A file without a task was skipped, and one such file is enough to spoil a full success:
        // with three inputs, one skipped and two written completely, the run ends with
        // EXIT_INCOMPLETE.
        bool skipped = false;
        for (const FileReport& r : std::as_const(reports_))
            skipped = skipped || !r.task;

        if (tasks.isEmpty()) {
            out_.log(NO_TASK_LINE);
            return EXIT_INCOMPLETE;
        }
        if (o_.dry_run) {
            print_plan();
            return skipped ? EXIT_INCOMPLETE : EXIT_OK;
        }
        const bool all_written = cut(ffmpeg, tasks);
        // An interrupt decides the exit code before the results do, even if every piece happened
        // to be written.
        if (summary_.interrupted)
            return EXIT_INTERRUPTED;
        return all_written && !skipped ? EXIT_OK : EXIT_INCOMPLETE;
    }

    int interrupted_before_batch()
    {
        summary_.interrupted = true;
        out_.log(CANCEL_REQUESTED_LINE);
        out_.log(batch_end_line(QStringLiteral("已取消")));
        return EXIT_INTERRUPTED;
    }

    // Scene mode: the detection pass over the whole list first, as a start before any detection.
    int detect(const QString& ffmpeg, const QList<FileEntry>& files, QHash<QString, QList<double>>& cuts)
    {
        QStringList paths;
        for (const FileEntry& e : files)
            paths << e.path;
        out_.log(scene_pass_start_line(o_.sensitivity_text));
        // The total and the cuts are written on the helper thread and read here only after
        // run_off_thread has returned.
        int total = 0;
        const bool stopped = run_off_thread(
            [&](const std::atomic_bool* stop) {
                total = run_scene_pass(
                    paths, o_.sensitivity_key,
                    [&](const QString& path, const QString& key) {
                        return detect_scene_changes(path, ffmpeg, key);
                    },
                    [&](const SceneFileResult& r) {
                        if (stop->load())
                            return;
                        // A file whose result carries no cuts gets no entry in the hash; its line
                        // is still logged.
                        if (r.cuts)
                            cuts.insert(r.path, *r.cuts);
                        out_.log(r.line);
                    },
                    stop);
            },
            watch_, [this] { out_.log(CANCEL_REQUESTED_LINE); });
        out_.log(scene_pass_end_line(stopped, total));
        // The interrupt is tested before the total, otherwise a pass stopped early with 0 cuts
        // would be reported as a video without scene changes.
        if (stopped) {
            summary_.interrupted = true;
            return EXIT_INTERRUPTED;
        }
        // The total covers the whole list, so one file with cuts is enough to go on to planning.
        if (total <= 0) {
            out_.error(QStringLiteral("没检测到切点：这段视频里没有找到明显的画面切换点，所以没法按关键帧切。可以试试 --sensitivity high，或者改用 --mode duration / equal。"));
            return EXIT_INCOMPLETE;
        }
        return EXIT_OK;
    }

    void print_plan()
    {
        for (const FileReport& r : std::as_const(reports_)) {
            // Skipped files have no pieces to show, and their lines were already printed during
            // planning.
            if (!r.task)
                continue;
            const SplitTask& t = *r.task;
            out_.log(QStringLiteral("计划 ") + base_name(t.filepath) + QStringLiteral("：")
                     + QString::number(r.pieces.size()) + QStringLiteral(" 个片段，")
                     + (t.fast_mode ? QStringLiteral("快速（流复制）") : QStringLiteral("精确（重编码）"))
                     + QStringLiteral("，输出目录：") + t.outdir);
            for (const PieceOutcome& p : r.pieces)
                out_.log(QStringLiteral("  ") + planned_piece_line(p, static_cast<int>(r.pieces.size())));
        }
        out_.log(QStringLiteral("试运行：没有建目录，也没有写文件。"));
    }

    // Runs the batch as the window does, printing every line of each finished file's record.
    // True when every piece was written.
    bool cut(const QString& ffmpeg, const QList<SplitTask>& tasks)
    {
        // BatchRun reports through signals, so all handlers are connected before start() and the
        // local loop holds this method until finished arrives. Using the loop as their context
        // ends the connections when the method returns.
        out_.log(batch_start_line(tasks.size()));
        BatchRun batch(tasks, ffmpeg);
        QEventLoop loop;
        QObject::connect(&batch, &BatchRun::file_done, &loop, [&](int idx, const QString& summary) {
            // Guards both lookups by index, since tasks.at() must not be called outside the list.
            if (idx >= 0 && idx < tasks.size())
                for (const QString& line : file_done_lines(batch.record(idx), tasks.at(idx), summary, -1))
                    out_.log(line);
        });
        QObject::connect(&batch, &BatchRun::finished, &loop, [&](bool cancelled, const QString& summary) {
            // As the batch ended: after a normal end every task has been handled.
            if (!cancelled)
                out_.progress(100, static_cast<int>(tasks.size()), static_cast<int>(tasks.size()));
            out_.end_progress();
            out_.log(batch_end_line(summary));
            // Output folders are listed only after a normal end. The text may have several lines
            // and is split so that each becomes a log line of its own.
            if (!cancelled)
                for (const QString& line : completion_text(batch_output_dirs(tasks)).split(QLatin1Char('\n')))
                    out_.log(line);
            // This is the only way out of loop.exec() below; even after a cancel, the method waits
            // for the batch to announce its end.
            loop.quit();
        });
        QObject::connect(&batch, &BatchRun::progressed, &loop, [&](const BatchProgress& p) {
            out_.progress(p.percent, p.done, p.total);
        });
        QObject::connect(&watch_, &InterruptWatch::interrupted, &loop, [&] {
            // Set on any press, even one the batch answers with none, so the run then ends with
            // EXIT_INTERRUPTED.
            summary_.interrupted = true;
            // The batch itself keeps track of which press this is and answers with the step it
            // took; here the answer only chooses the line to print.
            switch (batch.press_cancel()) {
            case BatchRun::Press::cancel:
                out_.log(CANCEL_REQUESTED_LINE);
                break;
            case BatchRun::Press::stop_now:
                out_.log(STOP_NOW_REQUESTED_LINE);
                break;
            case BatchRun::Press::none:
                break;
            }
        });
        batch.start(250);
        loop.exec();

        bool all_written = true;
        // Runs after a cancelled batch too, so the report shows what became of each planned piece.
        for (FileReport& r : reports_) {
            if (!r.task)
                continue;
            // Matched by task_id because the two lists differ in length when files are skipped:
            // with inputs A, B, C and B skipped, C is report 2 but task 1.
            for (int idx = 0; idx < tasks.size(); ++idx)
                if (tasks.at(idx).task_id == r.task->task_id)
                    r.record = batch.record(idx);
            r.pieces = run_pieces(*r.task, r.record);
            // A single piece with any result other than ok makes the whole batch count as not
            // fully written.
            for (const PieceOutcome& p : std::as_const(r.pieces))
                all_written = all_written && p.result == PieceResult::ok;
        }
        return all_written;
    }

    // The options, console and watch are borrowed, so the caller has to keep them alive until
    // run() returns.
    const CliOptions& o_;
    Console& out_;
    InterruptWatch& watch_;
    QList<FileReport> reports_;
    RunSummary summary_;
};

int run_cli(const CliOptions& options, Console& console, InterruptWatch& watch)
{
    return CliRun(options, console, watch).run();
}
