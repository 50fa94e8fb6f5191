#pragma once
// Planning the files of a batch as 开始分割 runs it: for each file its duration, plan, cut method,
// trimmed copy plan, output folder and task, with the file's log lines. The window and the
// command line plan through these; planning runs off the window's thread on copies of what the
// window shows.

#include "batch/batch_settings.h"
#include "batch/file_entry.h"
#include "batch/output_names.h"
#include "split/split_task.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>

// What planning reads and writes in place of the window: the list and the cut points as they
// were at the start, the engine, and the log lines of the file being planned.
struct BatchPlanning {
    QList<FileEntry> files;
    QString ffmpeg;
    QHash<QString, QList<double>> scene_cuts;
    QStringList lines;
    QString skip_reason;  // why the file being planned was skipped: its skip lines, joined
    SegmentPlan asked;    // the plan of the file being planned as the settings ask for it,
                          // before its cuts are moved onto keyframes
    const std::atomic_bool* stop = nullptr;  // set when the start is cancelled or the window closes
    bool dry_run = false;  // plan only: create no folder (the plan is the same)

    void _log(const QString& s) { lines << s; }
    bool stopped() const { return stop && stop->load(); }
};

// Plans the file at position i of the list. Writes the file's log lines into w; none when the
// file is skipped.
std::optional<SplitTask> plan_file(BatchPlanning& w, int i, const BatchSettings& b,
                                   OutputNameGuard& names);

// What planning one file of the batch gave, as the file's planning ends.
struct PlannedFile {
    int index = 0;                  // its position in the list
    FileEntry entry;                // with the fresh duration when one was measured
    QStringList lines;              // its log lines, in order
    std::optional<SplitTask> task;  // none when it was skipped
    QString skip_reason;            // why, when skipped
    SegmentPlan asked;              // its plan before snapping (empty when skipped before one)
};

// Plans every file of w.files in list order (until w.stop is set) and returns the tasks. Calls
// file_done for each file planned; an unexpected error skips the file with
// "跳过 name：出错了（…）".
QList<SplitTask> plan_batch(BatchPlanning& w, const BatchSettings& b,
                            const std::function<void(const PlannedFile&)>& file_done);

// When no file gave a task: the log line, and the message box's title and text.
inline const QString NO_TASK_LINE =
    QStringLiteral("—— 没有任何可执行的任务，已停止。原因见上面「跳过…」那几行。");
inline const QString NO_TASK_TITLE = QStringLiteral("没法开始分割");
inline const QString NO_TASK_TEXT = QStringLiteral(
    "这次没能生成要切的片段，下面日志框里已经写明每个文件的原因。\n\n常见三种情况：\n· 读不出视频时长 ⇒ 文件可能损坏、格式特殊或没下载完\n· 选了「手动时间点」但没填切点 ⇒ 请填写，例如 10,30,60\n· 选了「按大小」但读不到码率 ⇒ 请改用「按时长」或「等分」\n\n把日志框里的内容截图发给客服，我们可以直接定位。");
