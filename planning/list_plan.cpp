#include "planning/list_plan.h"

#include "planning/keyframe_snap.h"

#include <algorithm>
#include <cmath>

namespace {

PieceTags tags_of(const CutPoint& p, const ListTags& album)
{
    PieceTags t;
    t.title = p.label;
    t.artist = p.performer.isEmpty() ? album.performer : p.performer;
    t.album = album.album;
    t.date = album.date;
    t.genre = album.genre;
    t.track = p.track;
    return t;
}

}  // namespace

ListPlan plan_from_cut_list(const CutList& list, double duration)
{
    ListPlan out;
    if (list.points.isEmpty())
        return out;
    if (list.points.first().start > LIST_LEAD_IN_IGNORED) {
        out.plan.append(Segment{0, list.points.first().start, SegmentLabel::body});
        out.tags.append(PieceTags{});
    }
    for (qsizetype i = 0; i < list.points.size(); ++i) {
        const CutPoint& p = list.points.at(i);
        const double next = i + 1 < list.points.size() ? list.points.at(i + 1).start : duration;
        const double end = std::min({p.end.value_or(next), next, duration});
        if (end <= p.start)
            continue;
        out.plan.append(Segment{p.start, end, SegmentLabel::body});
        out.tags.append(tags_of(p, list.tags));
    }
    return out;
}

ListSnap snap_list_to_keyframes(const SegmentPlan& plan, const QList<double>& keyframes)
{
    ListSnap out;
    out.plan = plan;
    if (keyframes.isEmpty() || plan.size() < 2) {
        out.usable = !keyframes.isEmpty() || plan.size() < 2;
        return out;
    }
    QStringList moves;
    for (qsizetype i = 1; i < plan.size(); ++i) {
        const double asked = plan.at(i).start;
        const double key = nearest(keyframes, asked);
        // A piece whose start joins the one before it moves with it; one that ends where the
        // next begins keeps the join.
        if (std::abs(plan.at(i - 1).end - asked) < 1e-9)
            out.plan[i - 1].end = key;
        out.plan[i].start = key;
        if (std::abs(key - asked) > 0.0005)
            moves << cut_time_text(asked) + QStringLiteral(" → ") + cut_time_text(key);
    }
    for (const Segment& s : std::as_const(out.plan)) {
        if (s.end - s.start < 0.001) {
            out.note = QStringLiteral("关键帧太稀，有两个切点落在同一个关键帧上 ⇒ 改用精确切割");
            return out;
        }
    }
    out.usable = true;
    out.moved = !moves.isEmpty();
    if (out.moved)
        out.note = QStringLiteral("快速模式：切点移到最近的关键帧上（") + moves.join(QStringLiteral("，"))
                   + QStringLiteral("）");
    return out;
}
