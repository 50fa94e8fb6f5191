#pragma once
// What a media file holds, as FFmpeg lists it when it opens the file ("ffmpeg -i"): its duration
// and its streams. Used to decide which streams a stream copy can carry, whether a video needs an
// even frame size before encoding, and whether a freshly written piece is media at all.

#include "engine/probe.h"

#include <QList>
#include <QString>
#include <optional>

enum class StreamKind { video, audio, subtitle, data, attachment, unknown };

struct MediaStream {
    int index = 0;                // N of "Stream #0:N"
    StreamKind kind = StreamKind::unknown;
    QString codec;                // the codec's name as FFmpeg prints it ("h264", "none")
    QString tag;                  // the container's codec tag when FFmpeg names one ("tmcd")
    int width = 0;                // frame size of a video stream; 0 when not printed
    int height = 0;
    bool attached_picture = false;  // a cover image, not a moving picture
};

struct MediaInfo {
    std::optional<double> duration;  // seconds, from "Duration: HH:MM:SS.ss"; none for "N/A"
    QList<MediaStream> streams;      // the streams of the first input, in FFmpeg's order
};

// Reads the text FFmpeg prints about its first input.
MediaInfo parse_media_info(const QString& text);

// Runs "ffmpeg -hide_banner -i <path>" once and reads what it prints. None when FFmpeg could not
// be run or printed nothing.
std::optional<MediaInfo> probe_media_info(const QString& path, const QString& ffmpeg_path,
                                          int timeout_ms = PROBE_TIMEOUT_MS);

// A file worth keeping as a piece: it lasts longer than 0 s and holds at least one stream.
bool is_playable_media(const MediaInfo& info);

// A video stream (not a cover image) whose width or height is odd.
bool has_odd_frame_size(const MediaInfo& info);

// The stream's kind in the program's words: "视频", "音频", "字幕", "数据", "附件", "未知".
QString stream_kind_text(StreamKind kind);
