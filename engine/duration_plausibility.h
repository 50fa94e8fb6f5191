#pragma once
// Whether a header's duration can be true for a file of its size. A raw MPEG video stream has no
// duration of its own, and FFmpeg guesses one from the bitrate in its sequence header; for a
// variable-rate stream that "bitrate" is a marker, not a rate, and a 20 s file is said to last
// 0.009 s.

#include "engine/media_streams.h"

#include <QtGlobal>

// The header's duration makes the file's bytes flow faster than its streams could carry them even
// uncompressed (24 bits per pixel for a picture, 8 channels of 32-bit sound at 192 kHz). Streams
// whose rate cannot be bounded (no frame size, data) leave the question open: false.
bool header_duration_implausible(double duration, qint64 file_size, const MediaInfo& media);
