/*
 * Judges by the streams first; the extension decides when they hold neither moving picture nor
 * sound.
 */
#include "engine/media_kind.h"

bool is_audio_media(const std::optional<MediaInfo>& media, bool audio_by_extension)
{
    if (!media || media->streams.isEmpty())
        return audio_by_extension;
    if (has_moving_picture(*media))
        return false;
    if (has_audio_stream(*media))
        return true;
    return audio_by_extension;
}
