// The cut-method decision with the real keyframe listing. Kept apart from the pure snapping so
// that code using only the snapping does not pull in the engine's FFmpeg runs.
#include "planning/keyframe_snap.h"

#include "engine/keyframes.h"

KeyframeDecision apply_keyframe_snap(const QString& filepath, const SegmentPlan& segments,
                                     SplitMode mode, double plan_duration,
                                     const QString& ffmpeg_path, bool is_audio, bool fast_mode,
                                     bool has_trim)
{
    return apply_keyframe_snap(segments, mode, plan_duration, is_audio, fast_mode, has_trim,
                               [&] { return probe_keyframes(filepath, ffmpeg_path); });
}
