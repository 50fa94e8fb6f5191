#pragma once
// Measuring a file's duration and bitrate with FFmpeg alone: a quick header probe, and a
// packet-count measurement for files whose header has no duration.

#include "engine/media_streams.h"

#include <QString>
#include <optional>

struct ProbeData {
    std::optional<double> duration;  // seconds, from the first "Duration:" text
    std::optional<qint64> bitrate;   // bits per second, from the first "bitrate: N kb/s"
    std::optional<MediaInfo> media;  // the input's streams, when the text lists at least one
};

struct RobustDuration {
    double duration = 0.0;  // seconds; 0 means unreadable
    qint64 bitrate = 0;     // bits per second from the header probe; 0 when none
    QString note;           // empty, or one line for the log
    // The streams the header probe listed, whichever way the duration was found in the end (a
    // header without a duration still lists its streams); none when it listed none.
    std::optional<MediaInfo> media;
};
inline constexpr int PACKET_COUNT_TIMEOUT_MS = 900000;

// Parses the text FFmpeg prints about its input.
ProbeData parse_probe_text(const QString& text);

std::optional<ProbeData> probe_media(const QString& filepath, const QString& ffmpeg_path,
                                     int timeout_ms = PROBE_TIMEOUT_MS);
double parse_duration(const std::optional<ProbeData>& probe_data);
// The last "time=" progress value of a packet-copy run; 0.0 when there is none.
double parse_packet_count_text(const QString& text);
double measure_duration_by_packets(const QString& filepath, const QString& ffmpeg_path,
                                   int timeout_ms = PACKET_COUNT_TIMEOUT_MS);
RobustDuration probe_duration_robust(const QString& filepath, const QString& ffmpeg_path,
                                     double cached_dur = 0.0);
