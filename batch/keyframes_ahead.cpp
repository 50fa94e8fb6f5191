/*
 * Works out the cuts from the length and streams the list already holds, with the same helpers
 * plan_file uses after its fresh probe, and lists the keyframes near them on another thread while
 * that probe runs.
 */
#include "batch/keyframes_ahead.h"

#include "batch/mode_params.h"
#include "engine/ffmpeg_run.h"
#include "engine/media_kind.h"
#include "planning/keyframe_snap.h"
#include "planning/piece_method.h"

std::optional<std::future<KeyframesAhead>> start_keyframes_ahead(const FileEntry& entry, const BatchSettings& b,
                                                                 const QString& ffmpeg,
                                                                 const std::atomic_bool* stop)
{
    if (!b.fast || (b.mode != SplitMode::duration && b.mode != SplitMode::equal) || !entry.media
        || entry.dur <= 0 || ffmpeg.isEmpty())
        return std::nullopt;
    const bool audio = is_audio_media(entry.media, is_audio_file(entry.path));
    if (audio || !copy_cuts_by_timestamps(entry.media, audio) || !lists_keyframes_in_windows(*entry.media))
        return std::nullopt;
    // Neither mode's plan depends on the bitrate.
    const SegmentPlan plan = calculate_segments(b.mode, entry.dur, 0, mode_params(b, entry.size, entry.media));
    const QList<double> cuts = keyframe_query_times(plan, b.trim_head || b.trim_tail);
    if (cuts.isEmpty())
        return std::nullopt;
    // The task holds its own copies because plan_file overwrites the entry's length and streams
    // after the probe. Only stop is shared, so the flag must outlive the task. A future dropped
    // without get() still waits for it.
    return std::async(std::launch::async, [path = entry.path, ffmpeg, header = *entry.media, cuts,
                                           dur = entry.dur, stop] {
        const AbortScope scope(stop);
        return list_keyframes_ahead(path, ffmpeg, header, cuts, dur);
    });
}
