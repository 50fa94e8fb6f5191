#pragma once
// What the settings' split mode asks of one file's plan: the numbers calculate_segments cuts by.

#include "batch/batch_settings.h"
#include "engine/media_streams.h"
#include "planning/segment_plans.h"

#include <optional>

// The mode's own number (length, parts, typed lengths or size), the trims, and the file's size and
// picture length (from `media`, when read).
SplitParams mode_params(const BatchSettings& b, qint64 file_size, const std::optional<MediaInfo>& media);
