#pragma once
// Named points cut by a stream copy: a copy can only cut a video at a keyframe and a sound stream
// between two frames, so each inner cut moves to the nearest place the copy can cut at, and the
// note tells every move. Pure.

#include "planning/segment.h"

#include <QList>
#include <QString>

struct ListSnap {
    SegmentPlan plan;     // the pieces, their inner cuts moved to where the copy cuts
    bool usable = false;  // false: two cuts fell on one keyframe or sound frame
    QString note;         // what moved, or why the plan cannot be copied
};

// Named points of a video in fast mode: every inner cut moves to the keyframe nearest it, so that
// the pieces can be stream-copied without repeating a picture; unchanged (and usable) when no
// keyframes were listed, as snapping does not apply then. Not usable when a piece would be left
// empty.
ListSnap snap_list_to_keyframes(const SegmentPlan& plan, const QList<double>& keyframes);

// Named points of a lossy sound file in fast mode: every inner cut moves to the start of the
// sound frame nearest it (ascending `frame_starts`), where the copy then cuts, instead of the
// first frame after it. Unchanged when no frames were listed; not usable when a piece would be
// left empty.
ListSnap snap_list_to_sound_frames(const SegmentPlan& plan, const QList<double>& frame_starts);
