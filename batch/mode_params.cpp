/*
 * Builds one file's planning input from the batch settings, copying just the chosen mode's number
 * so that values set for other modes stay out of the plan.
 */
#include "batch/mode_params.h"

SplitParams mode_params(const BatchSettings& b, qint64 file_size, const std::optional<MediaInfo>& media)
{
    SplitParams params;
    switch (b.mode) {
    case SplitMode::duration:
        params.segment_duration = b.segment_seconds;
        break;
    case SplitMode::equal:
        params.parts = b.parts;
        break;
    case SplitMode::manual:
        params.timestamps = b.timestamps;
        break;
    case SplitMode::size:
        params.segment_size = b.segment_mb;
        break;
    // Neither mode takes a number from the settings here; size, picture length and trims are still
    // filled in below.
    case SplitMode::scene:
    case SplitMode::list:
        break;
    }
    params.file_size = file_size;
    params.frame_seconds = picture_seconds(media);
    if (b.trim_head)
        params.trim_head = b.trim_head_s;
    if (b.trim_tail)
        params.trim_tail = b.trim_tail_s;
    return params;
}
