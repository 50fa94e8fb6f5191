/*
 * Runs a file's size planning on a second thread while its header is read afresh, then hands over
 * the plan or abandons it, signalling through a flag both threads share.
 */
#include "batch/size_plan_ahead.h"

#include "engine/ffmpeg_run.h"
#include "engine/media_kind.h"
#include "planning/piece_method.h"

std::optional<SizePlanAhead> start_size_plan_ahead(const FileEntry& entry, const BatchSettings& b,
                                                   const QString& ffmpeg, const std::atomic_bool* stop)
{
    const bool has_trim = b.trim_head || b.trim_tail;
    if (!tries_size_copy(b.mode, b.fast, has_trim) || !entry.media || entry.dur <= 0 || ffmpeg.isEmpty())
        return std::nullopt;
    const bool audio = is_audio_media(entry.media, is_audio_file(entry.path));
    if (!copy_cuts_by_timestamps(entry.media, audio))
        return std::nullopt;
    SizePlanAhead ahead;
    ahead.media = *entry.media;
    ahead.duration = entry.dur;
    // Captures copies, so the entry and settings may go away and `ahead` may be moved; `stop`
    // stays a raw pointer and must outlive the task.
    ahead.planning = std::async(std::launch::async, [path = entry.path, ffmpeg, media = *entry.media, audio,
                                                     dur = entry.dur, mb = b.segment_mb, smart = b.smart_cut, stop,
                                                     dropped = ahead.dropped] {
        const AbortScope scope(dropped.get());
        return plan_size_copy(path, ffmpeg, media, audio, dur, mb, stop, smart);
    });
    return ahead;
}

SizePlanAhead::~SizePlanAhead()
{
    // False after a move or get(), so a moved-from object's null `dropped` isn't touched. The flag
    // must be set before the future's own destructor, which waits for the task.
    if (planning.valid())
        *dropped = true;
}

std::optional<SizeCopyPlanning> size_plan_ahead_result(SizePlanAhead& ahead, const RobustDuration& probed)
{
    // Lengths are compared exactly: 60.00 listed against 60.04 probed drops the plan.
    if (!probed.media || *probed.media != ahead.media || probed.duration != ahead.duration) {
        *ahead.dropped = true;  // not left reading the file beside the sizing that replaces it
        return std::nullopt;
    }
    return ahead.planning.get();
}
