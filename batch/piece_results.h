#pragma once
// Each piece of a task as a report names it: where it goes, how it is cut, and (after the run)
// how it went, as the runner recorded it in the task's record.

#include "split/piece_outcome.h"
#include "split/progress_store.h"
#include "split/split_task.h"

#include <QList>
#include <QString>
#include <optional>

// The task's pieces as planned, each "planned". The method is the one the runner will try first:
// smart cut may fall back to a whole re-encode when the source does not allow it.
QList<PieceOutcome> planned_pieces(const SplitTask& task);

// The pieces after the run: those of the task's record, or, when the task never started, its
// planned pieces, none of them run.
QList<PieceOutcome> run_pieces(const SplitTask& task, const std::optional<ProgressRecord>& record);

// The piece as a plan line, in the runner's words: "片段 n/total: … -> name (流拷贝-秒级)",
// "(智能剪切)" or "(重编码-精确切割)" after the name.
QString planned_piece_line(const PieceOutcome& piece, int total);
