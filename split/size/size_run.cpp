#include "split/size/size_run.h"

#include "engine/time_size_text.h"
#include "planning/size_plan.h"
#include "split/copy/clean_entries_ahead.h"
#include "split/copy/copy_run.h"
#include "split/piece_cancel.h"
#include "split/piece_events.h"
#include "split/size/capped_encode.h"
#include "split/planned_outcomes.h"

#include <algorithm>

namespace {

// Runs of the segment muxer for one file at most: the planned one, and up to two with the
// overhead learnt from the pieces on disk.
constexpr int MAX_RUNS = 3;

// Added to what the pieces showed: the boundaries move, and with them a few packets.
constexpr qint64 LEARNING_MARGIN = 4096;

// The copied pieces [first, first + pieces.size()) of the task's plan of `total` pieces.
CopyRunPlan copy_plan_of(const SegmentPlan& pieces, int first, int total, bool on_keyframes,
                         qint64 cap, bool last_run, const CleanEntriesAhead* clean_ahead)
{
    CopyRunPlan plan;
    plan.clean_ahead = clean_ahead;
    plan.pieces = pieces;
    for (int k = 0; k < pieces.size(); ++k)
        plan.positions.append(first + k + 1);
    plan.to_end = first + pieces.size() == total;
    plan.on_keyframes = on_keyframes;
    plan.max_piece_bytes = cap;
    plan.give_back_oversize = !last_run;
    return plan;
}

// The copied pieces from position `first` up to the next re-encoded one.
qsizetype copied_run_end(const SegmentPlan& pieces, qsizetype first)
{
    // The end is exclusive. It equals `first` if that piece is itself body_re, which the caller
    // rules out beforehand, so its runs are not empty.
    qsizetype end = first;
    while (end < pieces.size() && pieces.at(end).label != SegmentLabel::body_re)
        ++end;
    return end;
}

// The copied pieces' starts inside the source.
QList<double> copied_starts(const SegmentPlan& pieces)
{
    QList<double> starts;
    for (const Segment& p : pieces) {
        if (p.label != SegmentLabel::body_re && p.start > 0)
            starts.append(p.start);
    }
    return starts;
}

// The clean entry points near the copied pieces' starts, listed while they are cut; none for a
// file without a moving picture.
CleanEntriesAhead clean_entries_near_starts(const CutSettings& s, const SegmentPlan& plan)
{
    if (!copies_split_at_pictures(s) || !s.source_info || plan.isEmpty())
        return CleanEntriesAhead(s.source, s.ffmpeg_path, MediaInfo{}, {}, 0);
    return CleanEntriesAhead(s.source, s.ffmpeg_path, *s.source_info, copied_starts(plan), plan.last().end);
}

// How much more than the guess the container really wrote, at most, over the pieces of a run.
qint64 underestimate(const CutSettings& s, const SegmentPlan& pieces, const QList<qint64>& sizes,
                     const PieceOverhead& overhead)
{
    // Starting at 0 keeps the result from going negative when every piece came out smaller than
    // estimated. Estimates of 10000 and 20000 against 10500 and 20900 on disk give 900.
    qint64 worst = 0;
    for (qsizetype k = 0; k < std::min(pieces.size(), sizes.size()); ++k) {
        const UnitRange r = units_of_piece(s.size_units, pieces.at(k).start, pieces.at(k).end);
        worst = std::max(worst, sizes.at(k) - estimated_piece_bytes(s.size_units, r, overhead));
    }
    return worst;
}

// The new pieces for the whole stretch, untouched ones included, and one log line for each piece
// that was too large.
struct Replanned {
    SegmentPlan pieces;
    QStringList lines;
};

// The pieces that were too large, each planned again on its own stretch; the others stay.
Replanned replan_oversize(const CutSettings& s, const SegmentPlan& pieces,
                          const QList<qint64>& sizes, const PieceOverhead& overhead, int first)
{
    Replanned out;
    const QString cap_text = format_size(static_cast<double>(s.size_cap));
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const Segment& p = pieces.at(k);
        // A piece without a measured size stays as it is, and so does one of exactly the cap.
        if (k >= sizes.size() || sizes.at(k) <= s.size_cap) {
            out.pieces.append(p);
            continue;
        }
        const UnitRange r = units_of_piece(s.size_units, p.start, p.end);
        // Planned between the piece's own start and end, so the neighbours' boundaries do not
        // move.
        const SizePlan again = plan_by_size(s.size_units, r.first, r.last, p.start, p.end,
                                            s.size_cap, overhead);
        const QString head = QStringLiteral("  第 ") + QString::number(first + k + 1)
                             + QStringLiteral(" 段实际 ") + format_size(static_cast<double>(sizes.at(k)))
                             + QStringLiteral("，超过每段上限 ") + cap_text;
        // A plan of one piece or none is no improvement; the original piece is then kept, so that
        // its stretch does not drop out of the cut.
        if (again.plan.size() > 1) {
            out.pieces += again.plan;
            out.lines << head + QStringLiteral("：这一段按实际开销重新切成 ")
                             + QString::number(again.plan.size()) + QStringLiteral(" 段");
        } else {
            out.pieces.append(p);
            out.lines << head + (s.is_audio ? QStringLiteral("：它只有一个数据包，无法再切小")
                                            : QStringLiteral("：它只有一个关键帧间隔，无法再无损切小"));
        }
    }
    return out;
}

// A copied piece that failed its proof in a way an exact cut mends is re-encoded under the
// cap, as a keyframe interval over it is; it fails only when that fails too. Whether 立即停止
// ended the task.
bool heal_by_size(const QString& task_id, const CutSettings& s, const QList<CopyHeal>& to_heal, int total,
                  const WorkFolder& work, ProgressStore& store, const std::atomic_bool* abort,
                  bool& reencode_drops_told)
{
    const PieceEvents events(store, task_id);
    for (const CopyHeal& h : to_heal) {
        begin_copy_heal(store, task_id, h);
        const PieceEnd end = cut_capped_piece(task_id, s, h.segment, h.n, total, work, store, abort,
                                              reencode_drops_told);
        if (end == PieceEnd::aborted)
            return true;
        if (end == PieceEnd::failed)
            events.earlier_reason(h.n, h.reason);
    }
    return false;
}

}  // namespace

QString size_copy_line(const CutSettings& s)
{
    return QStringLiteral("按大小无损切割：按数据包的真实大小")
           + (s.is_audio ? QStringLiteral("切开") : QStringLiteral("在关键帧处切开"))
           + QStringLiteral("，每段不超过 ") + format_size(static_cast<double>(s.size_cap));
}

bool run_size_copy(const QString& task_id, const CutSettings& s, const SegmentPlan& plan,
                   const WorkFolder& work, ProgressStore& store, const std::atomic_bool* abort,
                   bool& reencode_drops_told)
{
    const PieceEvents events(store, task_id);
    SegmentPlan pieces = plan;
    PieceOverhead overhead = estimated_overhead();
    const CleanEntriesAhead clean_ahead = clean_entries_near_starts(s, plan);
    for (qsizetype first = 0; first < pieces.size();) {
        const int n = static_cast<int>(first) + 1;
        if (cancel_before_piece(task_id, n, store, abort))
            return true;
        if (pieces.at(first).label == SegmentLabel::body_re) {
            const int total = static_cast<int>(pieces.size());
            if (cut_capped_piece(task_id, s, pieces.at(first), n, total, work, store, abort,
                                 reencode_drops_told)
                == PieceEnd::aborted)
                return true;
            ++first;
            continue;
        }
        SegmentPlan run_pieces = pieces.mid(first, copied_run_end(pieces, first) - first);
        for (int run = 1;; ++run) {
            const int total = static_cast<int>(pieces.size());
            const CopyRunPlan attempt = copy_plan_of(run_pieces, static_cast<int>(first), total,
                                                     !s.is_audio, s.size_cap, run == MAX_RUNS, &clean_ahead);
            QList<qint64> sizes;
            QList<CopyHeal> to_heal;
            const CopyRunEnd end =
                run_copy_pieces(task_id, s, attempt, total, work, store, abort, &sizes, &to_heal);
            if (end == CopyRunEnd::cancelled || end == CopyRunEnd::aborted) {
                // A heal is finished like the piece under way when the user cancels.
                if (end == CopyRunEnd::aborted) {
                    for (const CopyHeal& h : std::as_const(to_heal))
                        events.failed(h.n, {}, h.reason);
                } else {
                    heal_by_size(task_id, s, to_heal, total, work, store, abort, reencode_drops_told);
                }
                events.lines({QStringLiteral("已取消。")});
                return true;
            }
            if (end == CopyRunEnd::finished) {
                if (heal_by_size(task_id, s, to_heal, total, work, store, abort, reencode_drops_told))
                    return true;
                break;
            }
            overhead.fixed += std::max<qint64>(0, underestimate(s, run_pieces, sizes, overhead)) + LEARNING_MARGIN;
            const Replanned next = replan_oversize(s, run_pieces, sizes, overhead, static_cast<int>(first));
            pieces = pieces.mid(0, first) + next.pieces + pieces.mid(first + run_pieces.size());
            run_pieces = next.pieces;
            events.lines(next.lines);
            // The pieces before this run are cut already: their outcomes stay.
            events.plan(planned_outcomes(s, pieces), static_cast<int>(first));
            store.update(task_id, [&](ProgressRecord& r) {
                r.current = n;
                r.current_pct = 0;
            });
        }
        first += run_pieces.size();
    }
    return false;
}
