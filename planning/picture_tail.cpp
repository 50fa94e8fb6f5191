#include "planning/picture_tail.h"

namespace {

// A picture that ends within a millisecond of the piece's start is not in it.
constexpr double TIME_SLACK = 0.001;

}  // namespace

std::optional<SegmentPlan> join_pictureless_last(const SegmentPlan& plan, double picture_end)
{
    if (plan.size() < 2)
        return std::nullopt;
    const Segment& last = plan.last();
    const Segment& before = plan.at(plan.size() - 2);
    if (last.label != SegmentLabel::body || before.label == SegmentLabel::head
        || last.start < picture_end - TIME_SLACK)
        return std::nullopt;
    SegmentPlan joined = plan.mid(0, plan.size() - 1);
    joined.last().end = last.end;
    return joined;
}
