#pragma once
// Cuts one source file into the pieces of its plan, in plan order: the stream-copied pieces that
// follow each other by one FFmpeg run that reads the source once, every re-encoded piece by a run
// of its own. Everything that happens is written into the task's record in the batch's progress
// store.

#include "engine/media_streams.h"
#include "split/encode_args.h"
#include "split/piece_proof.h"
#include "split/progress_store.h"
#include "split/quality_presets.h"
#include "split/seek_strategy.h"
#include "split/split_task.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

// How one piece is cut.
enum class CutShape {
    manual,       // output seeking, re-encoded: exact to the frame from the file's start
    target_size,  // input seeking, re-encoded to the bitrate of a target size
    stream_copy,  // input seeking, streams copied: fast, cuts on keyframes
    accurate,     // input seeking, re-encoded
};

// What a task's pieces have in common, worked out once per task.
struct CutSettings {
    QString ffmpeg_path;
    QString source;
    QString output_dir;
    QString stem;  // the source's file name without its last extension ("a.b" for "a.b.mkv")
    QString ext;   // the last extension without its dot, in its own letter case
    SplitMode mode = SplitMode::duration;
    bool fast_mode = false;
    bool is_audio = false;
    bool body_copy = false;
    bool has_trim = false;        // a head or tail piece is in the plan
    bool force_reencode = false;  // fast mode refused for the whole task (trim, manual, size)
    QualityPreset quality;
    double target_mb = 0;
    EncoderProfile profile = EncoderProfile::h264_aac;  // the codecs of a re-encoded piece
    // Learnt from the source's streams, when the plan needs them:
    QList<int> copy_left_out;  // streams a copy leaves out ("-map -0:N"), by index
    bool even_frame_size = false;  // an odd width or height: re-encodes scale to even
    double source_start = 0;       // where the source's timeline begins ("start:" of its header)
    PieceNeeds needs;              // what a re-encoded piece must hold to count
    std::optional<MediaInfo> source_info;  // the source's streams, when they were listed
};

CutSettings cut_settings(const SplitTask& task, const QString& ffmpeg_path);

// "{stem}_head.{ext}", "{stem}_tail.{ext}" or "{stem}_part{NNN}.{ext}" (n is 1-based).
QString piece_file_name(const CutSettings& s, SegmentLabel label, int n);

CutShape choose_cut_shape(const CutSettings& s, SegmentLabel label);

// The streams of a source that a stream copy into a file with extension `ext` cannot carry: data
// streams (a QuickTime file keeps its timecode track), attachments outside Matroska, and streams
// FFmpeg cannot name.
QList<MediaStream> copy_left_out_streams(const MediaInfo& info, const QString& ext);

// The streams and codecs of a stream copy: every stream but those the container cannot hold,
// copied; a sound file's pictures (cover art) left out.
QStringList copy_stream_args(const CutSettings& s);

// The whole command line of one piece: the engine's path first, the output path last. A piece that
// runs to the end (the plan's last) has no end time or length, so it reaches the input's real end
// even when the measured duration falls short of it.
// Re-encoded pieces seek as `method` says (see seek_strategy.h).
QStringList build_segment_command(const CutSettings& s, CutShape shape, const Segment& seg,
                                  const QString& output_path, bool to_end = false,
                                  SeekMethod method = SeekMethod::early_input);

// The position an FFmpeg progress line reports ("time=HH:MM:SS.ff"), in seconds; none without one.
std::optional<double> progress_position(const QString& line);

// The percent of a piece of `duration` seconds at `position`: 0..99, truncated; 0 when duration
// <= 0 or the position is not past the start.
int percent_of(double position, double duration);

// The percent of a piece of `duration` seconds that an FFmpeg progress line reports; none when
// the line carries no "time=HH:MM:SS.ff".
std::optional<int> progress_percent(const QString& line, double duration);

// Runs the task. Every outcome is in the task's record; the store's lock is taken for each
// access only, never while FFmpeg runs. A cancelled record stops the task before its next piece
// (the piece under way is finished, also inside a stream-copy run). Each piece is written in the
// task's work folder and takes its final name (replacing a file of that name) only when it is
// proven whole: FFmpeg reported no write error, the file is media of the planned length, and a
// copied piece starts where planned; otherwise it is removed, so a failed run never harms an
// existing file. When *abort becomes true the running FFmpeg is killed, its unfinished piece
// deleted, and the task stops at once.
void run_split_task(const SplitTask& task, const QString& ffmpeg_path, ProgressStore& store,
                    const std::atomic_bool* abort = nullptr);
