#pragma once
// The encoder part of a re-encoding command line: H.264 video and AAC audio, either at a quality
// level or at the bitrate that makes a piece of `seg_duration` seconds about `target_mb` MB.
// The caller places seeking, input, duration and output around this list.

#include "split/quality_presets.h"

#include <QStringList>

// A size target is in force only when target_mb > 0 and seg_duration > 0 (1 MB = 1024 * 1024
// bytes). Bitrate floors: 8k for audio, 100k for video.
QStringList build_encode_args(bool is_audio, const QualityPreset& qp, double seg_duration = 0,
                              double target_mb = 0);
