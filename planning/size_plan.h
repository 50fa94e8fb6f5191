#pragma once
// Pieces of at most a given number of bytes, planned from what a source really holds: the sizes
// of its packets. A stream copy can start a piece only at a keyframe of the picture (a sound file
// at any packet), so the source is seen as a row of stretches that cannot be split; the plan packs
// as many of them into each piece as fit, which gives the fewest pieces the keyframes allow.

#include "planning/segment.h"

#include <QList>
#include <optional>

// A stretch a stream copy cannot cut: from one keyframe to the next (every stream's packets in
// between), or one packet of a sound file.
struct SizeUnit {
    double start = 0;    // seconds, where a piece starting with this stretch starts
    qint64 bytes = 0;    // the packets' payload
    qint64 packets = 0;
};

// What a container adds to its packets: a header and trailer, and index entries per packet.
struct PieceOverhead {
    qint64 fixed = 0;
    qint64 per_packet = 0;

    qint64 of(qint64 payload, qint64 packets) const { return fixed + payload + per_packet * packets; }
};

// A generous guess for the containers a copy writes (MP4/MOV index tables, Matroska block
// headers and cues, an MP3's tag and Xing frame); the pieces on disk show the truth.
PieceOverhead estimated_overhead();

struct SizePlan {
    SegmentPlan plan;  // empty when one stretch alone does not fit
    // When the plan is empty: where that stretch starts, and the smallest piece size, in bytes,
    // that every stretch of the source fits in.
    std::optional<double> too_big_at;
    qint64 smallest_cap = 0;
};

// Plans the stretch of units [first, last) into pieces of at most cap bytes each (overhead
// included). The pieces run from `from` (the first piece's start) to `to` (the last one's end);
// every other piece starts where its first unit starts.
SizePlan plan_by_size(const QList<SizeUnit>& units, qsizetype first, qsizetype last, double from,
                      double to, qint64 cap, const PieceOverhead& overhead);

// The whole source, from 0 to its duration.
SizePlan plan_by_size(const QList<SizeUnit>& units, double duration, qint64 cap,
                      const PieceOverhead& overhead);

// The whole source as above, but a stretch over the cap by itself is not refused: it gets pieces
// of its own, labelled body_re, of equal length and as many as its bytes need, each to be
// re-encoded within the cap (no keyframe lies inside it, so no copy can cut it). Only those
// stretches are re-encoded; the rest is packed as above, between them.
SizePlan plan_by_size_reencoding_big(const QList<SizeUnit>& units, double duration, qint64 cap,
                                     const PieceOverhead& overhead);

// The units [first, last) that make the piece from `start` to `end` of a plan made from them.
struct UnitRange {
    qsizetype first = 0;
    qsizetype last = 0;
};
UnitRange units_of_piece(const QList<SizeUnit>& units, double start, double end);

// What the container would add to the units [first, last): the overhead's guess for them.
qint64 estimated_piece_bytes(const QList<SizeUnit>& units, UnitRange range,
                             const PieceOverhead& overhead);
