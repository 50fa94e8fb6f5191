#pragma once
// What the pieces of one task have in common, the names they are written under and how each is
// cut.

#include "engine/media_streams.h"
#include "split/encode/encode_args.h"
#include "split/encode/encode_proof.h"
#include "split/encode/quality_presets.h"
#include "split/split_task.h"

#include <QList>
#include <QString>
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
    bool smart_cut = false;       // smart cut for the exactly cut pieces of a video
    bool has_trim = false;        // a head or tail piece is in the plan
    bool force_reencode = false;  // fast mode refused for the whole task (trim, manual, size)
    QualityPreset quality;
    double target_mb = 0;
    // Size mode copied losslessly from the source's packet sizes (see split/size/size_run.h), each
    // piece at most size_cap bytes.
    bool size_copy = false;
    qint64 size_cap = 0;
    QList<SizeUnit> size_units;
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

// A piece of this shape is re-encoded only to place its cuts exactly, so smart cut may cut it.
bool smart_cut_may_cut(const CutSettings& s, CutShape shape);
