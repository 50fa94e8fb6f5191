/*
 * Turns a checked list of cut points into pieces and their tags, appending to both lists together
 * so that an index names the same piece in each.
 */
#include "planning/list_plan.h"

#include <algorithm>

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
        // The earliest bound wins: an own end of 25, a next point at 20 and a duration of 60 give
        // 20. A point at or past the duration gets no piece.
        const double end = std::min({p.end.value_or(next), next, duration});
        if (end <= p.start)
            continue;
        out.plan.append(Segment{p.start, end, SegmentLabel::body});
        out.tags.append(tags_of(p, list.tags));
    }
    return out;
}
