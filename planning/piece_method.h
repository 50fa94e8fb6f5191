#pragma once
// How a piece is cut, and why a piece was cut another way than first chosen. Every part of the
// program names methods and fallbacks by these codes; the words are chosen from them.

#include <QString>

enum class PieceMethod {
    copy,       // the source's packets, stream-copied
    smart_cut,  // re-encoded next to its cuts only, the source's packets between
    reencode,   // re-encoded whole
};

// "copy", "smart_cut", "re-encode".
QString piece_method_key(PieceMethod method);

// Why a piece left the method chosen for it.
enum class FallbackCode {
    smart_unsupported,       // the source's codec or container does not allow smart cut
    smart_open_gop,          // the keyframes inside the piece are no clean starting point
    smart_no_whole_interval,  // the piece holds no picture or no whole keyframe interval to copy
    smart_scratch_failed,    // a scratch file could not be written
    smart_step_failed,       // an FFmpeg run of smart cut failed
    smart_proof_failed,      // the smart-cut piece is not what the plan promised
    input_seek_found_nothing,  // input seeking cut nothing; decoded from the start instead
};

// "smart_unsupported", "smart_open_gop", … as above.
QString fallback_code_key(FallbackCode code);

// A fallback as it happened: its code, and the words the log gives it.
struct Fallback {
    FallbackCode code = FallbackCode::smart_unsupported;
    QString text;
};
