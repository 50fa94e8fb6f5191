#include "planning/smart_cut_plan.h"

#include <algorithm>
#include <limits>

namespace {

// A cut at a lies on the picture shown at a, even when a was rounded to the millisecond.
constexpr double TIME_SLACK = 0.0005;
// Keyframe candidates tried on each side before the piece is re-encoded whole.
constexpr int MAX_CANDIDATES = 4;

struct Frames {
    QList<qint64> pts;      // every picture's time, ascending
    QList<double> seconds;  // the same in seconds

    double at(qsizetype i) const { return seconds.at(i); }
    // The first picture at or after t.
    qsizetype first_from(double t) const
    {
        return std::lower_bound(seconds.begin(), seconds.end(), t - TIME_SLACK) - seconds.begin();
    }
};

double typical_frame_seconds(const QList<ListedPacket>& video, const TimeBase& tb)
{
    for (const ListedPacket& p : video)
        if (p.duration > 0)
            return tb.seconds(p.duration);
    return 0.04;
}

// The packets from keyframe index k1 up to index k2 (exclusive) in decoding order show exactly the
// pictures from k1's time up to k2's: nothing shown before k1 (its leading pictures), and nothing
// between them missing (k2's leading pictures).
bool middle_is_whole(const QList<ListedPacket>& video, const Frames& frames, qsizetype k1, qsizetype k2)
{
    QList<qint64> shown;
    shown.reserve(k2 - k1);
    for (qsizetype i = k1; i < k2; ++i)
        shown.append(video.at(i).pts);
    std::sort(shown.begin(), shown.end());
    const qint64 from = video.at(k1).pts;
    const qint64 to = k2 < video.size() ? video.at(k2).pts : std::numeric_limits<qint64>::max();
    const auto lo = std::lower_bound(frames.pts.begin(), frames.pts.end(), from);
    const auto hi = std::lower_bound(frames.pts.begin(), frames.pts.end(), to);
    return std::equal(shown.begin(), shown.end(), lo, hi);
}

SmartCutChoice missed(SmartCutMiss miss)
{
    SmartCutChoice out;
    out.miss = miss;
    switch (miss) {
    case SmartCutMiss::none:
        break;
    case SmartCutMiss::no_picture:
        out.reason = QStringLiteral("片段内没有画面");
        break;
    case SmartCutMiss::open_gop:
        out.reason = QStringLiteral("关键帧不是干净的起点（开放式 GOP）");
        break;
    case SmartCutMiss::no_keyframe_interval:
        out.reason = QStringLiteral("片段内没有完整的关键帧区间");
        break;
    }
    return out;
}

}  // namespace

double picture_bound(const QList<double>& times, qsizetype i, double frame)
{
    if (i <= 0)
        return times.first() - frame / 2;
    if (i >= times.size())
        return times.last() + frame / 2;
    return (times.at(i - 1) + times.at(i)) / 2;
}

SmartCutChoice plan_smart_cut(const QList<ListedPacket>& video, const TimeBase& tb,
                              const std::optional<QSet<qint64>>& clean_keys, double a, double b,
                              bool to_end)
{
    Frames frames;
    for (const ListedPacket& p : video)
        frames.pts.append(p.pts);
    std::sort(frames.pts.begin(), frames.pts.end());
    for (const qint64 p : frames.pts)
        frames.seconds.append(tb.seconds(p));
    const qsizetype first = frames.first_from(a);
    const qsizetype past = to_end ? frames.pts.size() : frames.first_from(b);
    if (first >= past)
        return missed(SmartCutMiss::no_picture);
    const double first_time = frames.at(first);
    const double end_time = to_end ? std::numeric_limits<double>::max() : b - TIME_SLACK;
    // The middle may end on the keyframe shown first after the piece, wherever b falls before it:
    // a piece that ends a picture before a keyframe then needs no tail at all.
    const double last_end = past < frames.pts.size() ? std::max(b, frames.at(past)) : b;

    QList<qsizetype> starts, ends;  // keyframe candidates, by packet index
    bool unclean = false;           // a keyframe inside the piece that a decoder cannot start from
    for (qsizetype i = 0; i < video.size(); ++i) {
        const ListedPacket& p = video.at(i);
        if (!p.key())
            continue;
        const double t = tb.seconds(p.pts);
        if (clean_keys && !clean_keys->contains(p.pts)) {
            unclean = unclean || (t >= first_time - TIME_SLACK && t < end_time);
            continue;
        }
        if (t >= first_time - TIME_SLACK && t < end_time && starts.size() < MAX_CANDIDATES)
            starts.append(i);
        if (!to_end && t > first_time + TIME_SLACK && t <= last_end + TIME_SLACK)
            ends.prepend(i);
    }
    if (to_end)
        ends = {video.size()};
    while (ends.size() > MAX_CANDIDATES)
        ends.removeLast();

    bool leading = false;  // a pair of keyframes whose middle misses or adds leading pictures
    for (const qsizetype k1 : starts) {
        for (const qsizetype k2 : ends) {
            if (k2 <= k1 || (k2 < video.size() && video.at(k2).pts <= video.at(k1).pts))
                continue;
            if (!middle_is_whole(video, frames, k1, k2)) {
                leading = true;
                continue;
            }
            SmartCutPlan plan;
            plan.frame_seconds = typical_frame_seconds(video, tb);
            plan.first_frame = first_time;
            plan.k1 = tb.seconds(video.at(k1).pts);
            plan.middle_to_end = k2 >= video.size();
            plan.middle = video.mid(k1, k2 - k1);
            const qsizetype k1_frame = frames.first_from(plan.k1);
            plan.head_frames = static_cast<int>(k1_frame - first);
            plan.head_from = picture_bound(frames.seconds, first, plan.frame_seconds);
            plan.head_to = picture_bound(frames.seconds, k1_frame, plan.frame_seconds);
            if (!plan.middle_to_end) {
                plan.k2 = tb.seconds(video.at(k2).pts);
                const qsizetype k2_frame = frames.first_from(plan.k2);
                plan.tail_frames = static_cast<int>(past - k2_frame);
                plan.tail_from = picture_bound(frames.seconds, k2_frame, plan.frame_seconds);
                plan.tail_to = picture_bound(frames.seconds, past, plan.frame_seconds);
            } else {
                plan.k2 = frames.at(frames.pts.size() - 1) + plan.frame_seconds;
            }
            SmartCutChoice out;
            out.plan = plan;
            return out;
        }
    }
    return missed(unclean || leading ? SmartCutMiss::open_gop : SmartCutMiss::no_keyframe_interval);
}
