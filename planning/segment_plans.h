#pragma once
// Turning a split mode, its parameters and a file's duration into the list of pieces to cut, and
// an empty result into the reason the user reads in the log. Everything here is pure.

#include "planning/segment.h"

#include <QList>
#include <QString>

// The plan of a file in the modes "duration", "equal", "manual" and "size"; empty when nothing
// can be planned. `duration` is in seconds (> 0); `bitrate` in bits per second, 0 when unknown
// (read only by "size" mode when the file size is unknown).
SegmentPlan calculate_segments(SplitMode mode, double duration, qint64 bitrate,
                               const SplitParams& params);

// The plan of a file in "scene" mode from its detected cut points (any order, repeats allowed).
// Boundaries are rounded to hundredths; stretches shorter than 0.05 s belong to no piece.
SegmentPlan build_scene_segments(const QList<double>& cut_points, double duration,
                                 double trim_head = 0, double trim_tail = 0);

// One line saying why the plan for these inputs came back empty.
QString explain_no_segments(SplitMode mode, const SplitParams& params, double duration,
                            qint64 bitrate);
