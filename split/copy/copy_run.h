#pragma once
// Stream-copied pieces that follow each other in a plan are cut by one FFmpeg run that reads the
// source once and hands every packet to exactly one piece (FFmpeg's segment muxer, split at the
// pieces' starts). Separate runs per piece would each seek, and how a seek lands differs from
// container to container: pieces would repeat content at their joins.

#include "split/copy/copy_command.h"
#include "split/cut_settings.h"
#include "split/progress_store.h"
#include "split/split_task.h"
#include "split/work_folder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

// A copied piece that failed its proof in a way an exact cut can mend (it started late, stopped
// short or cannot be decoded from its start): nothing of it was kept, and its result is left to
// the caller.
struct CopyHeal {
    int n = 0;         // its position in the task's plan
    Segment segment;   // as planned
    QString reason;    // why the copy was no good, without its indent
};

// A piece whose copy is cut again exactly begins so: its fallback (why the copy was no good) is
// logged and kept, and it is the task's piece under way, at 0 %.
void begin_copy_heal(ProgressStore& store, const QString& task_id, const CopyHeal& h);

enum class CopyRunEnd {
    finished,   // every piece was cut, or has failed
    cancelled,  // the record was cancelled: the piece under way was finished, no later one begun
    aborted,    // *abort: FFmpeg was killed and its unfinished piece deleted
    oversize,   // give_back_oversize: a piece was too large; nothing was kept or logged
};

// Cuts the pieces, logging for each its segment line (the first followed by the CMD line), its
// result and its progress into the task's record, and gives each piece that proves whole its
// final name in the output folder. After an `oversize` end, *piece_sizes holds the size on disk of
// every piece the run wrote, in plan order. With to_heal, a piece that fails its proof in a way an
// exact cut can mend is listed there (its reason logged) instead of failing.
CopyRunEnd run_copy_pieces(const QString& task_id, const CutSettings& s, const CopyRunPlan& plan,
                           int total, const WorkFolder& work, ProgressStore& store,
                           const std::atomic_bool* abort, QList<qint64>* piece_sizes = nullptr,
                           QList<CopyHeal>* to_heal = nullptr);
