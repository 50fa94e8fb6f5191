#pragma once
// A proven piece cut at a named point is written once more, packet for packet, with what the run
// that cut it could not give it: its own tags, for a stream-copied piece (the segment muxer that
// cuts all copied pieces in one run gives every piece the same ones), and for a sound piece the
// source's cover picture (FFmpeg drops an attached picture whenever the output seeks).

#include "split/cut_settings.h"

#include <QString>
#include <optional>

// What piece n still needs; nothing outside the named-points mode.
struct NamedPieceNeeds {
    bool tags = false;
    bool cover = false;
    bool any() const { return tags || cover; }
};
NamedPieceNeeds named_piece_needs(const CutSettings& s, int n, bool copied);

// Writes `file` (a proven piece in the work folder) again into `scratch` with what it needs, and
// puts it back in place. The reason when that failed.
std::optional<QString> finish_named_piece(const CutSettings& s, int n, bool copied,
                                          const QString& file, const QString& scratch);
