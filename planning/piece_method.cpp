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
        break;
    }
    return QStringLiteral("input_seek_found_nothing");
}
