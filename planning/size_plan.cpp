#include "planning/size_plan.h"

#include <algorithm>
#include <cmath>

PieceOverhead estimated_overhead()
{
    // Measured on FFmpeg 5.1 copies: an MP4 piece carries about 1 KB of header and at most 16
    // bytes per packet in its tables, a Matroska piece about 12 bytes per block plus cues.
    return PieceOverhead{8192, 24};
}

SizePlan plan_by_size(const QList<SizeUnit>& units, qsizetype first, qsizetype last, double from,
                      double to, qint64 cap, const PieceOverhead& overhead)
{
    SizePlan out;
    first = std::clamp<qsizetype>(first, 0, units.size());
    last = std::clamp<qsizetype>(last, first, units.size());
    // The stretches one by one; the largest decides the smallest cap that could work at all.
    qint64 worst = 0;
    for (qsizetype i = first; i < last; ++i) {
        const qint64 alone = overhead.of(units.at(i).bytes, units.at(i).packets);
        if (alone > worst)
            worst = alone;
        if (alone > cap && !out.too_big_at)
            out.too_big_at = i == first ? from : units.at(i).start;
    }
    out.smallest_cap = worst;
    if (out.too_big_at || to <= from)
        return out;

    // Greedy packing: a piece takes the next stretch while the whole still fits. Taking as much
    // as fits each time never needs more pieces than any other cut of the same row.
    double start = from;
    qint64 bytes = 0, packets = 0;
    for (qsizetype i = first; i < last; ++i) {
        const SizeUnit& u = units.at(i);
        // A stretch can open a piece only where it starts after the piece's start and before the
        // end (a packet past the measured duration stays with the last piece).
        const bool can_open = u.start > start + 0.001 && u.start < to - 0.001;
        if (i > first && can_open && overhead.of(bytes + u.bytes, packets + u.packets) > cap) {
            out.plan.append(Segment{start, u.start, SegmentLabel::body});
            start = u.start;
            bytes = packets = 0;
        }
        bytes += u.bytes;
        packets += u.packets;
    }
    out.plan.append(Segment{start, to, SegmentLabel::body});
    return out;
}

SizePlan plan_by_size(const QList<SizeUnit>& units, double duration, qint64 cap,
                      const PieceOverhead& overhead)
{
    return plan_by_size(units, 0, units.size(), 0.0, duration, cap, overhead);
}

SizePlan plan_by_size_reencoding_big(const QList<SizeUnit>& units, double duration, qint64 cap,
                                     const PieceOverhead& overhead)
{
    // A re-encoded piece aims a little under the cap; a stretch's pieces then carry about the
    // source's own bitrate. None is made shorter than a tenth of a second.
    constexpr double REENCODE_AIM = 0.9;
    constexpr double SHORTEST_PIECE = 0.1;
    SizePlan out;
    const auto start_of = [&](qsizetype i) { return i == 0 ? 0.0 : units.at(i).start; };
    const auto end_of = [&](qsizetype i) { return i + 1 < units.size() ? units.at(i + 1).start : duration; };
    qsizetype run_first = 0;
    const auto pack_run = [&](qsizetype last) {
        if (last > run_first)
            out.plan += plan_by_size(units, run_first, last, start_of(run_first),
                                     last < units.size() ? start_of(last) : duration, cap, overhead)
                            .plan;
    };
    for (qsizetype i = 0; i < units.size(); ++i) {
        const qint64 alone = overhead.of(units.at(i).bytes, units.at(i).packets);
        const double from = start_of(i), to = std::min(end_of(i), duration);
        if (alone <= cap || to <= from)
            continue;
        pack_run(i);
        run_first = i + 1;
        const double length = to - from;
        const auto needed = static_cast<int>(std::ceil(static_cast<double>(alone) / (cap * REENCODE_AIM)));
        const int count = std::clamp(needed, 1, std::max(1, static_cast<int>(length / SHORTEST_PIECE)));
        for (int k = 0; k < count; ++k) {
            const double b = k + 1 == count ? to : from + length * (k + 1) / count;
            out.plan.append(Segment{from + length * k / count, b, SegmentLabel::body_re});
        }
    }
    pack_run(units.size());
    return out;
}

UnitRange units_of_piece(const QList<SizeUnit>& units, double start, double end)
{
    // A piece holds the units that start inside it; the first unit counts from the piece's start
    // even when it starts a little later (the first keyframe of a file after its first packet).
    const auto starts_before = [](const SizeUnit& u, double t) { return u.start < t - 1e-6; };
    qsizetype first = std::lower_bound(units.begin(), units.end(), start, starts_before) - units.begin();
    const qsizetype last = std::lower_bound(units.begin(), units.end(), end, starts_before) - units.begin();
    if (first > 0 && (first == units.size() || units.at(first).start > start + 1e-6))
        --first;  // the stretch the piece's start lies in
    return UnitRange{first, std::max(first, last)};
}

qint64 estimated_piece_bytes(const QList<SizeUnit>& units, UnitRange range,
                             const PieceOverhead& overhead)
{
    qint64 bytes = 0, packets = 0;
    for (qsizetype i = range.first; i < range.last; ++i) {
        bytes += units.at(i).bytes;
        packets += units.at(i).packets;
    }
    return overhead.of(bytes, packets);
}
