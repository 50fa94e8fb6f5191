#pragma once
// How a piece is cut, and why; and why a piece was cut another way than first chosen. Every part
// of the program names methods, reasons and fallbacks by these codes and asks the decision here;
// the words are chosen from the codes.

#include "engine/media_streams.h"
#include "planning/segment.h"

#include <QString>
#include <optional>

enum class PieceMethod {
    copy,       // the source's packets, stream-copied
    smart_cut,  // re-encoded next to its cuts only, the source's packets between
    reencode,   // re-encoded whole
};

// "copy", "smart_cut", "re-encode".
QString piece_method_key(PieceMethod method);

// The shape of the FFmpeg run that cuts a piece.
enum class CutShape {
    manual,       // output seeking, re-encoded: exact to the frame from the file's start
    target_size,  // input seeking, re-encoded to the bitrate of a target size
    stream_copy,  // streams copied: fast, cuts on keyframes
    accurate,     // input seeking, re-encoded
};

// Why a piece is cut the way it is.
enum class MethodReason {
    fast_copy,          // fast mode: copied, cut on keyframes
    trimmed_body_copy,  // a body piece of the accepted trimmed copy plan: it starts on a keyframe
    size_copy,          // size mode in fast mode: copied by the packets' real sizes
    size_target,        // size mode otherwise: re-encoded to the bitrate of the target size
    size_big_interval,  // size mode in fast mode, a keyframe interval over the size by itself:
                        // that stretch alone is re-encoded to the target size
    manual_exact,       // manual cut points are exact to the frame
    trim_exact,         // fast mode, but the trims are cut exactly and so is this piece
    lossless_exact,     // named points in lossless sound: decoded and written again in its own
                        // codec, exact to the sample and losing nothing
    accurate,           // fast mode is off for the file: every cut is exact
};

// "fast_copy", "trimmed_body_copy", "size_copy", "size_target", "size_big_interval",
// "manual_exact", "trim_exact", "lossless_exact", "accurate".
QString method_reason_key(MethodReason reason);
// The reason in the program's words.
QString method_reason_text(MethodReason reason);

// What the decision for a task's pieces reads: the settings and what planning learnt of the file.
struct MethodInputs {
    SplitMode mode = SplitMode::duration;
    bool fast = false;       // the file's fast decision: its pieces may be stream-copied
    bool has_trim = false;   // a head or tail piece is in the plan
    bool body_copy = false;  // the trimmed copy plan was accepted: its body pieces are copied
    bool smart_cut = false;  // smart cut is ticked and the file is not a sound file
    bool size_copy_possible = false;  // the packets' real sizes are known and a size is given
    bool lossless_audio = false;  // a lossless sound file (FLAC, PCM, …) in the named-points mode
};

struct PieceDecision {
    PieceMethod method = PieceMethod::reencode;
    CutShape shape = CutShape::accurate;
    MethodReason reason = MethodReason::accurate;
    QString reason_text;  // method_reason_text(reason)
};

// How a piece with this label is cut. Smart cut is the method wherever a piece is re-encoded only
// to place its cuts exactly; the runner falls back to a whole re-encode when the source does not
// allow it.
PieceDecision decide_piece(const MethodInputs& in, SegmentLabel label);

// The method a piece of this shape is cut by: copied, or re-encoded (by smart cut where a piece
// is re-encoded only to place its cuts exactly and smart cut is on).
PieceMethod method_of_shape(CutShape shape, bool smart_cut);

// Size mode copies the task's pieces losslessly, by the packets' real sizes.
bool size_copies(const MethodInputs& in);

// Fast mode was asked for, but the task's exactly cut pieces are re-encoded for its trims, its
// manual cut points or its target size.
bool fast_refused(const MethodInputs& in);

// What planning a file looks at before its pieces may be copied, given the fast setting.
enum class FastCheck {
    none,          // nothing: the file keeps its fast setting (not fast, a sound file, or a mode
                   // whose pieces decide for themselves: manual, size)
    snap,          // an untrimmed duration or equal plan of a video: copied only when its inner
                   // cuts move onto keyframes
    trimmed_copy,  // a trimmed duration or equal plan of a video: its body pieces are copied
                   // where the trimmed copy plan finds keyframes for them
    refused,       // a scene plan of a video: cut where the picture changes, which a copy would
                   // repeat at the start of the next piece
    nearest,       // named points of a video: copied when no two of its cuts share the keyframe
                   // nearest them, each moved onto it
};
FastCheck fast_check(SplitMode mode, bool fast, bool is_audio, bool has_trim);

// A copy can be cut by the file's timestamps: not a bare video stream's, which has none.
bool copy_cuts_by_timestamps(const std::optional<MediaInfo>& media, bool is_audio);

// Size mode in fast mode, untrimmed, is planned from the packets' real sizes, to be copied.
bool tries_size_copy(SplitMode mode, bool fast, bool has_trim);

// Why a piece left the method chosen for it.
enum class FallbackCode {
    smart_unsupported,       // the source's codec or container does not allow smart cut
    smart_open_gop,          // the keyframes inside the piece are no clean starting point
    smart_no_whole_interval,  // the piece holds no picture or no whole keyframe interval to copy
    smart_scratch_failed,    // a scratch file could not be written
    smart_step_failed,       // an FFmpeg run of smart cut failed
    smart_proof_failed,      // the smart-cut piece is not what the plan promised
    input_seek_found_nothing,  // input seeking cut nothing; decoded from the start instead
    copy_proof_failed,       // a copied piece is not what the plan asked for; cut again exactly
};

// "smart_unsupported", "smart_open_gop", … as above.
QString fallback_code_key(FallbackCode code);

// A fallback as it happened: its code, and the words the log gives it.
struct Fallback {
    FallbackCode code = FallbackCode::smart_unsupported;
    QString text;
};
