#include "planning/list_snap.h"

#include "planning/cut_list.h"
#include "planning/keyframe_snap.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

struct Moved {
    SegmentPlan plan;
    QStringList moves;  // "00:00:02.2 → 00:00:02" for each cut that moved
    bool emptied = false;
};

Moved move_cuts_to_nearest(const SegmentPlan& plan, const QList<double>& places)
{
    Moved out{plan, {}, false};
    for (qsizetype i = 1; i < plan.size(); ++i) {
        const double asked = plan.at(i).start;
        const double place = nearest(places, asked);
        // A piece whose start joins the one before it moves with it; one that ends where the
        // next begins keeps the join.
        if (std::abs(plan.at(i - 1).end - asked) < 1e-9)
            out.plan[i - 1].end = place;
        out.plan[i].start = place;
        if (std::abs(place - asked) > 0.0005)
            out.moves << cut_time_text(asked) + QStringLiteral(" → ") + cut_time_text(place);
    }
    out.emptied = std::any_of(out.plan.cbegin(), out.plan.cend(),
                              [](const Segment& s) { return s.end - s.start < 0.001; });
    return out;
}

// `what` names the places in the note; `crowded` is the note when two cuts share one.
ListSnap snap_to(const SegmentPlan& plan, const QList<double>& places, const QString& what,
                 const QString& crowded)
{
    ListSnap out{plan, true, {}};
    if (places.isEmpty())
        return out;
    const Moved moved = move_cuts_to_nearest(plan, places);
    out.plan = moved.plan;
    if (moved.emptied) {
        out.usable = false;
        out.note = crowded;
    } else if (!moved.moves.isEmpty()) {
        out.note = QStringLiteral("快速模式：切点移到最近的") + what + QStringLiteral("上（")
                   + moved.moves.join(QStringLiteral("，")) + QStringLiteral("）");
    }
    return out;
}

}  // namespace

ListSnap snap_list_to_keyframes(const SegmentPlan& plan, const QList<double>& keyframes)
{
    return snap_to(plan, keyframes, QStringLiteral("关键帧"),
                   QStringLiteral("关键帧太稀，有两个切点落在同一个关键帧上 ⇒ 改用精确切割"));
}

ListSnap snap_list_to_sound_frames(const SegmentPlan& plan, const QList<double>& frame_starts)
{
    return snap_to(plan, frame_starts, QStringLiteral("音频帧"),
                   QStringLiteral("有两个切点落在同一个音频帧上 ⇒ 改用精确切割"));
}
