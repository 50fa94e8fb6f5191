/*
 * Chooses how a piece is cut from the task's settings and names that choice. decide_piece picks a
 * shape and a reason together, then method_of_shape derives the method from the shape, so the
 * method follows any change of shape. The tests for size mode build on one another:
 * tries_size_copy reads the settings alone, size_copies adds whether the file allows the copy, and
 * fast_refused starts from that answer. fast_check serves the planning that comes before the
 * decision. The functions keep no state.
 */
#include "planning/piece_method.h"

QString piece_method_key(PieceMethod method)
{
    switch (method) {
    case PieceMethod::copy:
        return QStringLiteral("copy");
    case PieceMethod::smart_cut:
        return QStringLiteral("smart_cut");
    case PieceMethod::reencode:
        break;
    }
    return QStringLiteral("re-encode");
}

QString method_reason_key(MethodReason reason)
{
    switch (reason) {
    case MethodReason::fast_copy:
        return QStringLiteral("fast_copy");
    case MethodReason::trimmed_body_copy:
        return QStringLiteral("trimmed_body_copy");
    case MethodReason::size_copy:
        return QStringLiteral("size_copy");
    case MethodReason::size_target:
        return QStringLiteral("size_target");
    case MethodReason::size_big_interval:
        return QStringLiteral("size_big_interval");
    case MethodReason::manual_exact:
        return QStringLiteral("manual_exact");
    case MethodReason::trim_exact:
        return QStringLiteral("trim_exact");
    case MethodReason::lossless_exact:
        return QStringLiteral("lossless_exact");
    case MethodReason::accurate:
        break;
    }
    return QStringLiteral("accurate");
}

QString method_reason_text(MethodReason reason)
{
    switch (reason) {
    case MethodReason::fast_copy:
        return QStringLiteral("快速模式：流拷贝，在关键帧处切开");
    case MethodReason::trimmed_body_copy:
        return QStringLiteral("掐头去尾：正文段起点落在关键帧上，流拷贝");
    case MethodReason::size_copy:
        return QStringLiteral("按大小：按数据的真实大小在关键帧处无损切开");
    case MethodReason::size_target:
        return QStringLiteral("按大小：重编码 + 目标码率");
    case MethodReason::size_big_interval:
        return QStringLiteral("按大小：这个关键帧间隔单独就超过每段大小，只把它重编码 + 目标码率");
    case MethodReason::manual_exact:
        return QStringLiteral("手动时间点：输出寻址，帧级精确");
    case MethodReason::trim_exact:
        return QStringLiteral("掐头去尾：精确切割");
    case MethodReason::lossless_exact:
        return QStringLiteral("无损音频：按原编码重写，采样级精确");
    case MethodReason::accurate:
        break;
    }
    return QStringLiteral("精确切割：切点帧级精确");
}

bool tries_size_copy(SplitMode mode, bool fast, bool has_trim)
{
    return mode == SplitMode::size && fast && !has_trim;
}

bool size_copies(const MethodInputs& in)
{
    return tries_size_copy(in.mode, in.fast, in.has_trim) && in.size_copy_possible;
}

bool fast_refused(const MethodInputs& in)
{
    // Untrimmed size mode is refused when size_copy_possible is false, and manual mode with or
    // without trims. A trimmed duration plan counts as refused even when body_copy lets its body
    // pieces be copied.
    return in.fast && !size_copies(in)
           && (in.has_trim || in.mode == SplitMode::manual || in.mode == SplitMode::size);
}

PieceMethod method_of_shape(CutShape shape, bool smart_cut)
{
    switch (shape) {
    case CutShape::stream_copy:
        return PieceMethod::copy;
    case CutShape::manual:
    case CutShape::accurate:
        return smart_cut ? PieceMethod::smart_cut : PieceMethod::reencode;
    case CutShape::target_size:
        break;
    }
    // The bitrate of a target size holds for a whole piece only.
    return PieceMethod::reencode;
}

PieceDecision decide_piece(const MethodInputs& in, SegmentLabel label)
{
    PieceDecision d;
    const auto take = [&d](CutShape shape, MethodReason reason) {
        d.shape = shape;
        d.reason = reason;
    };
    // This test comes first because a fast, untrimmed list would otherwise reach the last branch
    // and be stream-copied.
    if (in.mode == SplitMode::list && in.lossless_audio) {
        // A copy of lossless sound cuts between its frames (thousands of samples apart); written
        // again in its own codec it is cut to the sample and loses nothing.
        take(CutShape::accurate, MethodReason::lossless_exact);
    } else if (in.mode == SplitMode::manual) {
        // Output seeking decodes from the file's start: exact, whatever fast mode says.
        take(CutShape::manual, MethodReason::manual_exact);
    } else if (in.mode == SplitMode::size) {
        // A body_re piece of a size copy lies inside a keyframe interval over the size by itself.
        if (size_copies(in) && label == SegmentLabel::body_re)
            take(CutShape::target_size, MethodReason::size_big_interval);
        else if (size_copies(in))
            take(CutShape::stream_copy, MethodReason::size_copy);
        else
            take(CutShape::target_size, MethodReason::size_target);
    } else if (!in.fast) {
        // Manual and size modes are settled above. With fast off a trim makes no difference here:
        // a head piece gets the same shape and reason as a body piece.
        take(CutShape::accurate, MethodReason::accurate);
    } else if (in.has_trim) {
        // The trims are exact; of the pieces between them only the accepted copy plan's body
        // pieces start on keyframes (a body_re piece does not).
        if (in.body_copy && label == SegmentLabel::body)
            take(CutShape::stream_copy, MethodReason::trimmed_body_copy);
        else
            take(CutShape::accurate, MethodReason::trim_exact);
    } else {
        // in.fast must already be the decision for this file: a scene plan with fast left on would
        // be stream-copied here, although fast_check answers refused for it.
        take(CutShape::stream_copy, MethodReason::fast_copy);
    }
    // In an untrimmed fast size copy, a body_re piece has the shape target_size and so becomes
    // reencode even with smart_cut on, while a body piece becomes copy.
    d.method = method_of_shape(d.shape, in.smart_cut);
    d.reason_text = method_reason_text(d.reason);
    return d;
}

FastCheck fast_check(SplitMode mode, bool fast, bool is_audio, bool has_trim)
{
    if (!fast || is_audio)
        return FastCheck::none;
    switch (mode) {
    case SplitMode::duration:
    case SplitMode::equal:
        // has_trim changes the answer for duration and equal only; scene and list get the same
        // check with or without it.
        return has_trim ? FastCheck::trimmed_copy : FastCheck::snap;
    case SplitMode::scene:
        return FastCheck::refused;
    case SplitMode::list:
        return FastCheck::nearest;
    case SplitMode::manual:
    case SplitMode::size:
        break;
    }
    return FastCheck::none;
}

bool copy_cuts_by_timestamps(const std::optional<MediaInfo>& media, bool is_audio)
{
    // The order of the tests guards the dereference: media is read once it is known to hold a
    // value. A file without media information counts as one that timestamps can cut.
    return is_audio || !media || !is_elementary_video(*media);
}

QString fallback_code_key(FallbackCode code)
{
    switch (code) {
    case FallbackCode::smart_unsupported:
        return QStringLiteral("smart_unsupported");
    case FallbackCode::smart_open_gop:
        return QStringLiteral("smart_open_gop");
    case FallbackCode::smart_no_whole_interval:
        return QStringLiteral("smart_no_whole_interval");
    case FallbackCode::smart_scratch_failed:
        return QStringLiteral("smart_scratch_failed");
    case FallbackCode::smart_step_failed:
        return QStringLiteral("smart_step_failed");
    case FallbackCode::smart_proof_failed:
        return QStringLiteral("smart_proof_failed");
    case FallbackCode::input_seek_found_nothing:
        return QStringLiteral("input_seek_found_nothing");
    case FallbackCode::copy_proof_failed:
        break;
    }
    // This is also the answer for a value with no case above, so a new code needs its own case or
    // it will be named copy_proof_failed.
    return QStringLiteral("copy_proof_failed");
}
