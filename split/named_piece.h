#pragma once
// A proven piece cut at a named point is written once more, packet for packet, with what the run
// that cut it could not give it:
// - its own tags, for a stream-copied piece (the segment muxer that cuts all copied pieces in one
//   run gives every piece the same ones, the source's);
// - for a sound piece, the source's cover picture (FFmpeg drops an attached picture whenever the
//   output seeks);
// - the source's chapters inside the piece, moved to its start: a copy carries none, and an
//   encode carries FFmpeg's own copy of them, cut off at its time limit, which lies past the
//   piece's end.
// The piece written again must hold the proven piece's packets unchanged, or it is not used and the
// proven piece keeps its place.

#include "planning/segment.h"
#include "split/cut_settings.h"

#include <QString>
#include <optional>

// What piece n still needs; nothing outside the named-points mode. `range` is where the piece
// lies in the source.
struct NamedPieceNeeds {
    bool tags = false;
    bool cover = false;
    bool chapters = false;
    bool any() const { return tags || cover || chapters; }
};
NamedPieceNeeds named_piece_needs(const CutSettings& s, int n, bool copied, const Segment& range);

// What finishing a piece came to: nothing to say, or the line that says what it could not be
// given. The proven piece is kept as it is when its copy could not be made or proven; `kept` is
// false only when the piece was lost on the way (it could not take its place again).
struct NamedPieceFinish {
    std::optional<QString> line;
    bool kept = true;
};

// Writes `file` (a proven piece in the work folder) again into `scratch` with what it needs,
// proves that the copy holds the same packets and puts it in the piece's place.
NamedPieceFinish finish_named_piece(const CutSettings& s, int n, bool copied, const Segment& range,
                                    const QString& file, const QString& scratch);
