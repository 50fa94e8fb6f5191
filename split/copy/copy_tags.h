#pragma once
// A stream-copied sound piece cut at a named point gets its own tags (title, a CUE sheet's album
// tags): the segment muxer that cuts all copied pieces in one run can only give every piece the
// same ones, so the proven piece is written once more, packet for packet, with its own.

#include "split/cut_settings.h"

#include <QString>
#include <optional>

// Tags piece n in `file` (a proven piece in the work folder) in place, written first to `tagged`.
// Nothing to do outside the named-points mode, for a video, or for a piece without tags. The
// reason when it failed.
std::optional<QString> tag_copied_piece(const CutSettings& s, int n, const QString& file,
                                        const QString& tagged);
