#pragma once
// The trimmed stream-copy plan: with head or tail trimming on, the head and tail pieces stay exact
// (and are re-encoded) while the inner cuts of the body range move onto keyframes so that the
// body pieces can be stream-copied. The moved plan is offered only while no cut moves too far
// and every body piece stays close to the average body length.

#include "planning/segment.h"

#include <QList>
#include <QString>
#include <optional>

struct TrimCopyResult {
    std::optional<SegmentPlan> plan;  // the new plan when usable
    bool usable = false;
    QString note;  // one line for the log, never empty
};

// segments: a trimmed "duration" or "equal" plan (optional head, body pieces, optional tail).
// keyframes: as listed for the file, possibly empty. max_shift: the largest move of a cut;
// max_dev: the smallest allowed deviation of a body length from the average (seconds).
TrimCopyResult prepare_trim_copy_plan(const SegmentPlan& segments, const QList<double>& keyframes,
                                      double max_shift = 1.0, double max_dev = 1.0);
