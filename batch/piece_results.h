#pragma once
// Each piece of a task as a report names it: where it goes, how it is cut, and (after the run)
// how it went, read from the task's record in the worker's store.

#include "planning/piece_method.h"
#include "split/progress_store.h"
#include "split/split_task.h"

#include <QList>
#include <QString>
#include <optional>

enum class PieceResult {
    planned,  // not run (a dry run)
    ok,       // written and proven whole
    failed,   // not written; reason says why
    aborted,  // stopped at once (立即停止); its unfinished file was deleted
    not_run,  // the batch was cancelled before this piece
};

// "planned", "ok", "failed", "aborted", "not_run".
QString piece_result_key(PieceResult result);

struct PieceReport {
    int n = 0;        // 1-based position in the plan
    QString name;     // file name
    QString path;     // full path of the piece
    Segment segment;  // start, end and label
    PieceMethod method = PieceMethod::reencode;
    PieceResult result = PieceResult::planned;
    qint64 size = -1;  // bytes on disk once written, else -1
    QString reason;    // why it failed
};

// The task's pieces as planned. The method is the one the runner will try first: smart cut may
// fall back to a whole re-encode when the source does not allow it.
QList<PieceReport> planned_pieces(const SplitTask& task);

// The pieces after the run, from the task's record (none: the task never started, so no piece
// ran). Each piece's method is the one its last attempt used.
QList<PieceReport> run_pieces(const SplitTask& task, const std::optional<ProgressRecord>& record);

// The piece as a plan line, in the runner's words: "片段 n/total: … -> name (流拷贝-秒级)",
// "(智能剪切)" or "(重编码-精确切割)" after the name.
QString planned_piece_line(const PieceReport& piece, int total);
