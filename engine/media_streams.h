#pragma once
// What a media file holds, as FFmpeg lists it when it opens the file ("ffmpeg -i"): its duration
// and its streams. Used to decide which streams a stream copy can carry, whether a video needs an
// even frame size before encoding, and whether a freshly written piece is media at all.

#include <QList>
#include <QString>
#include <optional>

// How long one look at a file's header ("ffmpeg -i") may take.
inline constexpr int PROBE_TIMEOUT_MS = 30000;

enum class StreamKind { video, audio, subtitle, data, attachment, unknown };

struct MediaStream {
    int index = 0;                // N of "Stream #0:N"
    StreamKind kind = StreamKind::unknown;
    QString codec;                // the codec's name as FFmpeg prints it ("h264", "none")
    QString tag;                  // the container's codec tag when FFmpeg names one ("tmcd")
    int width = 0;                // frame size of a video stream; 0 when not printed
    int height = 0;
    double fps = 0;               // frame rate of a video stream ("25 fps", else "25 tbr"); 0 when not printed
    int sample_rate = 0;          // of a sound stream ("44100 Hz"); 0 when not printed
    bool attached_picture = false;  // a cover image, not a moving picture
    QString profile;       // the codec's profile as FFmpeg prints it ("High" of "h264 (High)")
    QString pixel_format;  // a video stream's pixel format ("yuv420p")

    bool operator==(const MediaStream&) const = default;
};

struct MediaInfo {
    QString format;                  // FFmpeg's names of the input's format ("mov,mp4,m4a,3gp,3g2,mj2")
    std::optional<double> duration;  // seconds, from "Duration: HH:MM:SS.ss"; none for "N/A"
    double start = 0;                // seconds, from "start: S" on the same line: the time the input's
                                     // timeline begins at (MPEG program streams start at about 0.5 s)
    QList<MediaStream> streams;      // the streams of the first input, in FFmpeg's order

    bool operator==(const MediaInfo&) const = default;
};

// Reads the text FFmpeg prints about its first input.
MediaInfo parse_media_info(const QString& text);

// The same for each input FFmpeg describes, in order, up to the first it could not open.
QList<MediaInfo> parse_media_infos(const QString& text);

// Runs "ffmpeg -hide_banner -i <path>" once and reads what it prints. None when FFmpeg could not
// be run or printed nothing.
std::optional<MediaInfo> probe_media_info(const QString& path, const QString& ffmpeg_path,
                                          int timeout_ms = PROBE_TIMEOUT_MS);

// The same for several files in as few FFmpeg runs as possible (FFmpeg describes every input it
// can open, and stops at the first it cannot): one answer per path, in order, none for a file
// FFmpeg could not open or describe.
QList<std::optional<MediaInfo>> probe_media_infos(const QStringList& paths, const QString& ffmpeg_path,
                                                  int timeout_ms = PROBE_TIMEOUT_MS);

// A file worth keeping as a piece: it lasts longer than 0 s and holds at least one stream.
bool is_playable_media(const MediaInfo& info);

// What one of FFmpeg's statistics lines says about the output written so far, e.g.
// "frame=   50 fps=0.0 q=-1.0 Lsize=     207kB time=00:00:02.01 bitrate= 841.1kbits/s speed= 819x".
// At the end of a run its last such line covers the whole output: "time=" is where the last packet
// written to the file lies, "size="/"Lsize=" how much was written.
struct OutputStats {
    std::optional<double> time;     // seconds; none for "N/A" or a negative time
    std::optional<double> size_kb;  // none for "N/A"
};

// None when the line carries no "time=" or no "size=".
std::optional<OutputStats> parse_output_stats(const QString& line);

// The output holds packets past its start: a time above 0 s and a size above 0.
bool stats_show_media(const OutputStats& stats);

// A moving picture: a video stream that is not a cover image.
bool has_moving_picture(const MediaInfo& info);

bool has_audio_stream(const MediaInfo& info);

// The codec of the first sound stream ("flac", "pcm_s24le"); empty without one.
QString first_audio_codec(const MediaInfo& info);

// A bare video stream without a container ("mpegvideo", "h264", "hevc", "m4v"): its packets carry
// no reliable timestamps, so a stream copy cannot be cut where the plan says.
bool is_elementary_video(const MediaInfo& info);

// How long one picture of the first moving picture lasts, by its frame rate; 0 when unknown.
double picture_seconds(const std::optional<MediaInfo>& info);

// A video stream (not a cover image) whose width or height is odd.
bool has_odd_frame_size(const MediaInfo& info);

// The stream's kind in the program's words: "视频", "音频", "字幕", "数据", "附件", "未知".
QString stream_kind_text(StreamKind kind);
