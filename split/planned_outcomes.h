#pragma once
// A task's pieces before any is cut: where each goes and the method it is planned for.

#include "split/cut_settings.h"
#include "split/piece_outcome.h"
#include "split/split_task.h"

#include <QList>

// The pieces of `plan` for a task with settings s, each not run yet. A piece planned for smart cut
// may still be re-encoded whole when the source does not allow it.
QList<PieceOutcome> planned_outcomes(const CutSettings& s, const SegmentPlan& plan);

// The same for the task's own plan.
QList<PieceOutcome> planned_outcomes(const SplitTask& task);
