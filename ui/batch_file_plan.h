#pragma once
// Planning one file of a batch as the start runs it: its duration, plan, cut method, trimmed copy
// plan, output folder and task, with the file's log lines. No widget is involved: planning runs
// off the window's thread on copies of what the window shows.

#include "split/split_task.h"
#include "ui/file_entry.h"
#include "ui/output_names.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

// What the batch reads from the window once, before planning the files. Planning runs off the
// window's thread, and the controls may change meanwhile.
struct BatchSettings {
    SplitMode mode = SplitMode::duration;
    QString quality;
    bool fast = false;
    bool smart_cut = false;
    QString out_dir;  // trimmed; empty: "_分割结果" beside each source
    int segment_seconds = 0;  // seg_spin
    int parts = 0;            // parts_spin
    QString timestamps;       // manual_edit, as typed
    int segment_mb = 0;       // size_spin
    bool trim_head = false;
    int trim_head_s = 0;
    bool trim_tail = false;
    int trim_tail_s = 0;
};

// What planning reads and writes in place of the window: the list and the cut points as they
// were at the start, the engine, and the log lines of the file being planned.
struct BatchPlanning {
    QList<FileEntry> files;
    QString ffmpeg;
    QHash<QString, QList<double>> scene_cuts;
    QStringList lines;
    const std::atomic_bool* stop = nullptr;  // set when the start is cancelled or the window closes

    void _log(const QString& s) { lines << s; }
    bool stopped() const { return stop && stop->load(); }
};

// Creates the folder with all missing parents; an existing folder is fine. The system's error
// text when that fails.
std::optional<QString> create_folder(const QString& dir);

// Plans the file at position i of the list. Writes the file's log lines into w; none when the
// file is skipped.
std::optional<SplitTask> plan_file(BatchPlanning& w, int i, const BatchSettings& b,
                                   OutputNameGuard& names);
