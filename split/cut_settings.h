#pragma once
// What the pieces of one task have in common, the names they are written under and how each is
// cut.

#include "engine/media_streams.h"
#include "planning/piece_method.h"
#include "split/encode/encode_args.h"
#include "split/encode/encode_proof.h"
#include "split/encode/quality_presets.h"
#include "split/split_task.h"

#include <QList>
#include <QString>
#include <optional>

// What a task's pieces have in common, worked out once per task.
struct CutSettings {
    QString ffmpeg_path;
    QString source;
    QString output_dir;
    QString stem;  // the source's file name without its last extension ("a.b" for "a.b.mkv")
    QString ext;   // the last extension without its dot, in its own letter case
    // What decides how each piece is cut (see method_inputs()):
    SplitMode mode = SplitMode::duration;
    bool fast_mode = false;
    bool is_audio = false;
    bool body_copy = false;
    bool smart_cut = false;  // smart cut for the exactly cut pieces of a video
    bool has_trim = false;   // a head or tail piece is in the plan
    QualityPreset quality;
    double target_mb = 0;
    // Size mode copies losslessly from the source's packet sizes (see split/size/size_run.h) when
    // they are known, each piece at most size_cap bytes.
    qint64 size_cap = 0;
    QList<SizeUnit> size_units;
    EncoderProfile profile = EncoderProfile::h264_aac;  // the codecs of a re-encoded piece
    // Learnt from the source's streams, when the plan needs them:
    QList<int> copy_left_out;  // streams a copy leaves out ("-map -0:N"), by index
    bool even_frame_size = false;  // an odd width or height: re-encodes scale to even
    double source_start = 0;       // where the source's timeline begins ("start:" of its header)
    PieceNeeds needs;              // what a re-encoded piece must hold to count
    std::optional<MediaInfo> source_info;  // the source's streams, when they were listed
    // Named points (see SplitTask):
    QStringList piece_labels;
    QList<PieceTags> piece_tags;
    bool lossless_audio = false;
    bool list_from_chapters = false;
    bool last_piece_ends_early = false;  // as the task says
    QList<Chapter> source_chapters;
    // Set per piece for one re-encoded piece: what its file is told about itself ("-metadata …"),
    // and its position and scratch name for what the encode cannot give it (split/named_piece.h).
    QStringList output_tags;
    int piece_n = 0;
    QString finish_scratch;

    MethodInputs method_inputs() const;
    PieceDecision piece_method(SegmentLabel label) const { return decide_piece(method_inputs(), label); }
    bool size_copy() const { return size_copies(method_inputs()); }
    // Fast mode refused for the task's exactly cut pieces (trim, manual, size).
    bool force_reencode() const { return fast_refused(method_inputs()); }
};

CutSettings cut_settings(const SplitTask& task, const QString& ffmpeg_path);

// "{stem}_head.{ext}", "{stem}_tail.{ext}" or "{stem}_part{NNN}.{ext}" (n is 1-based); with
// named points, the name its label gives position n (split/list_piece_names.h).
QString piece_file_name(const CutSettings& s, SegmentLabel label, int n);

// The options that give piece n its own tags (title, and a CUE sheet's album tags). Empty outside
// the named-points mode.
QStringList piece_metadata_args(const CutSettings& s, int n);
// Those, and when the list was the file's chapters, no chapters.
QStringList piece_tag_args(const CutSettings& s, int n);

// Whether the copied pieces are split at keyframes of a moving picture (as far as the source's
// streams are known): a video file's, not a sound file's.
inline bool copies_split_at_pictures(const CutSettings& s)
{
    return !s.is_audio && (!s.source_info || has_moving_picture(*s.source_info));
}

// Whether piece n of the task's `total` runs to the source's end, so that it is cut without an
// end: the plan's last piece, unless it ends before the source does (a list's last range may).
inline bool piece_runs_to_end(const CutSettings& s, int n, int total)
{
    return n == total && !s.last_piece_ends_early;
}

// The decision's shape and method for a piece, as the runner asks for them.
inline CutShape choose_cut_shape(const CutSettings& s, SegmentLabel label)
{
    return s.piece_method(label).shape;
}
inline bool smart_cut_may_cut(const CutSettings& s, CutShape shape)
{
    return method_of_shape(shape, s.smart_cut) == PieceMethod::smart_cut;
}
