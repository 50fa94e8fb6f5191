#pragma once
// Deciding per file between a fast stream copy and an accurate re-encode, and moving the inner
// cuts of an untrimmed "duration" or "equal" plan onto the source's keyframes so that copied
// pieces join end to end without repeating a moment of picture.

#include "engine/keyframe_listing.h"
#include "planning/list_snap.h"
#include "planning/segment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The keyframe of an ascending, non-empty list closest to t; of two at the same distance, the
// earlier one.
double nearest(const QList<double>& keyframes, double t);

struct SnapResult {
    std::optional<SegmentPlan> plan;  // the snapped plan, or none
    QString note;                     // success note, the reason for no plan, or empty
};

// Snaps the starts of the pieces after the first onto keyframes. No plan with an empty note
// when snapping does not apply (no keyframes, fewer than two pieces); no plan with a reason when
// the keyframes are too sparse for pieces of about plan_duration seconds (every piece but the
// last must stay within plan_duration * (1 ± tolerance)). A listing of stretches must settle
// every inner cut; the note's keyframe intervals are those between keyframes listed together.
SnapResult snap_segments_to_keyframes(const SegmentPlan& segments, const KeyframeListing& keyframes,
                                      double plan_duration, double tolerance = 0.5);

// The times whose nearby keyframes snapping and the trimmed copy plan look at: the start of every
// piece after the first, and for a trimmed plan without a head piece its own start too (its first
// body piece is copied only when a keyframe lies there).
QList<double> keyframe_query_times(const SegmentPlan& plan, bool trimmed);

struct KeyframeDecision {
    SegmentPlan plan;    // the plan to cut: the input or the snapped one
    bool fast = false;   // true: the pieces may be stream-copied
    QStringList notes;   // zero or one line for the log
};

// The file's fast decision, after what fast_check (planning/piece_method.h) says to look at.
// Keyframes are listed (through the engine's per-file cache) only for untrimmed "duration" and
// "equal" plans and named points of a video in fast mode; a listing error turns the file to
// accurate cutting with a note.
KeyframeDecision apply_keyframe_snap(const QString& filepath, const SegmentPlan& segments,
                                     SplitMode mode, double plan_duration,
                                     const QString& ffmpeg_path, bool is_audio, bool fast_mode,
                                     bool has_trim);

// The same decision with the keyframe listing given as a function, called at most once.
KeyframeDecision apply_keyframe_snap(const SegmentPlan& segments, SplitMode mode,
                                     double plan_duration, bool is_audio, bool fast_mode,
                                     bool has_trim,
                                     const std::function<KeyframeListing()>& list_keyframes);
