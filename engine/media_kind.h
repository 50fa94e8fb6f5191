#pragma once
// Whether a file is cut as sound alone or as a video, from what FFmpeg found in it.

#include "engine/media_streams.h"

#include <optional>

// A moving picture makes a file a video, whatever its extension says (an .ogg may hold Theora); a
// file with sound and no moving picture is audio (a cover image is no video). When the probe
// listed no stream, the extension's verdict stands.
bool is_audio_media(const std::optional<MediaInfo>& media, bool audio_by_extension);
