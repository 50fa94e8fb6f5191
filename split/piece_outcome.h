#pragma once
// What became of each piece and each file of a batch, as data. The runner records a piece's
// outcome at the moment it happens, beside the log line that tells it; the report, the exit code,
// the 状态 column and the completion read these values, never the log.

#include "planning/piece_method.h"
#include "planning/segment.h"

#include <QList>
#include <QString>
#include <optional>

enum class PieceResult {
    planned,  // not run (a dry run)
    ok,       // written and proven whole
    failed,   // not written; reason says why
    aborted,  // stopped at once (立即停止); its unfinished file was deleted
    not_run,  // the task stopped (or never started) before this piece
};

// "planned", "ok", "failed", "aborted", "not_run".
QString piece_result_key(PieceResult result);

struct PieceOutcome {
    int n = 0;        // 1-based position in the plan
    QString name;     // file name
    QString path;     // full path of the piece
    Segment segment;  // as planned: start, end and label
    // Where the written piece lies in the source, when the cut placed it elsewhere than planned
    // (a stream copy starts at the packet the split reached).
    std::optional<double> actual_start, actual_end;
    PieceMethod method = PieceMethod::reencode;  // the method of its last attempt
    std::optional<Fallback> fallback;            // why it left the method first chosen
    PieceResult result = PieceResult::not_run;
    qint64 size = -1;  // bytes on disk once written, else -1
    QString reason;    // why it failed
};

// A file's way through a batch.
enum class FileStatus {
    waiting,    // its task has not started
    running,
    completed,  // every piece written
    failed,     // a piece (or the output folder) failed
    cancelled,  // the batch stopped before all its pieces ran
    skipped,    // planning gave no task; the reason is kept with it
};

// "waiting", "running", "completed", "failed", "cancelled", "skipped".
QString file_status_key(FileStatus status);

// The file's status from its pieces once its task has ended.
FileStatus ended_file_status(const QList<PieceOutcome>& pieces);
