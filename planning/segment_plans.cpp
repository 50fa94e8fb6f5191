/*
 * Lays out a file's pieces in time order: an optional head, the body, an optional tail. The
 * duration and size modes share one fixed-length cutter, size first turning megabytes into
 * seconds; equal divides the body directly, and manual follows its own path with its own handling
 * of trims. Scene plans come from a sorted list of boundaries instead. An empty plan signals
 * failure, and explain_no_segments then works out the reason from the same inputs.
 */
#include "planning/segment_plans.h"

#include "engine/text_format.h"
#include "planning/manual_lengths.h"

#include <algorithm>
#include <cmath>

namespace {

// A trim as the planner reads it: negative (or not a number) counts as none.
double trim_value(double v) { return v > 0 ? v : 0.0; }

// A last body piece shorter than `shortest` joins the body piece before it.
void merge_short_last(SegmentPlan& plan, qsizetype first_body, double shortest)
{
    const qsizetype n = plan.size();
    // Both pieces must be body, so a short body never stretches the head, and a lone short body
    // stays.
    if (n - first_body < 2 || plan.last().label != SegmentLabel::body
        || plan.at(n - 2).label != SegmentLabel::body || plan.last().duration() >= shortest)
        return;
    // With 60.03 s cut every 30 s, the 0.03 s remainder goes and the second piece becomes 30 to
    // 60.03.
    plan[n - 2].end = plan.last().end;
    plan.removeLast();
}

// Pieces of length L from `from` to `to`; the last one holds whatever remains, unless that is
// shorter than `shortest`: then the piece before it does.
void append_fixed_length(SegmentPlan& plan, double from, double to, double length, double shortest)
{
    const qsizetype first_body = plan.size();
    // Written as a negation so that NaN is rejected too.
    if (!(length > 0))
        return;
    const double estimate = std::ceil((to - from) / length);
    // The bound keeps an infinite or enormous quotient out of the integer cast and the allocation.
    if (estimate > 0 && estimate < 10'000'000)
        plan.reserve(plan.size() + static_cast<qsizetype>(estimate) + 2);
    double c = from;
    while (c < to) {
        double e = std::min(c + length, to);
        // A length below the resolution of c would never move on: the rest becomes one piece.
        if (e <= c)
            e = to;
        plan.append({c, e, SegmentLabel::body});
        c = e;
    }
    // Pieces asked for shorter than that are kept whole: only a remainder joins its neighbour.
    merge_short_last(plan, first_body, std::min(shortest, length * 0.999));
}

SegmentPlan manual_plan(double duration, const SplitParams& params)
{
    const QList<double> lengths = parse_manual_lengths(params.timestamps);
    if (lengths.isEmpty())
        return {};

    const double th = trim_value(params.trim_head);
    const double tt = trim_value(params.trim_tail);
    SegmentPlan plan;
    if (th > 0 && th < duration)
        plan.append({0.0, th, SegmentLabel::head});
    double s = tt > 0 ? duration - tt : duration;
    // Overlapping trims favour the head: 10 s with trims of 8 and 5 gives a head from 0 to 8, no
    // body, and a tail from 8 to 10.
    if (s < th)
        s = th;

    const qsizetype first_body = plan.size();
    double c = th;
    // Lengths are used up in turn from the head trim: 10 and 20 in a 60 s file give 0-10, 10-30
    // and the rest, 30-60. Those past the tail's start are ignored.
    for (const double d : lengths) {
        if (c >= s)
            break;
        if (!(d > 0))
            continue;
        const double e = std::min(c + d, s);
        if (e > c) {
            plan.append({c, e, SegmentLabel::body});
            c = e;
        }
    }
    // Only this leftover may be merged away; a short piece that was typed in stays.
    if (c < s) {
        plan.append({c, s, SegmentLabel::body});
        merge_short_last(plan, first_body, shortest_last_stretch(params));
    }
    if (tt > 0 && s < duration)
        plan.append({s, duration, SegmentLabel::tail});
    return plan;
}

}  // namespace

SegmentPlan calculate_segments(SplitMode mode, double duration, qint64 bitrate,
                               const SplitParams& params)
{
    if (mode == SplitMode::manual)
        return manual_plan(duration, params);
    // Scene cuts and named points are planned from their own lists.
    if (mode == SplitMode::scene || mode == SplitMode::list)
        return {};

    const double th = trim_value(params.trim_head);
    const double tt = trim_value(params.trim_tail);
    // Trims that meet or overlap leave no body, so the whole file becomes one piece.
    if (th + tt >= duration)
        return {{0.0, duration, SegmentLabel::head}};

    const double body_end = duration - tt;
    const double body_length = body_end - th;
    SegmentPlan plan;
    if (th > 0)
        plan.append({0.0, th, SegmentLabel::head});

    switch (mode) {
    case SplitMode::equal: {
        const int n = std::max(2, params.parts);
        const double q = body_length / n;
        plan.reserve(n + 2);
        // Bounds are multiplied out, not summed, so rounding errors do not build up and each piece
        // ends exactly where the next starts. A body from 10 to 100 in 3 parts gives 10-40, 40-70
        // and 70-100.
        for (int i = 0; i < n; ++i)
            plan.append({th + i * q, th + (i + 1) * q, SegmentLabel::body});
        break;
    }
    case SplitMode::duration:
        append_fixed_length(plan, th, body_end, params.segment_duration, shortest_last_stretch(params));
        break;
    case SplitMode::size: {
        const double megabytes = params.segment_size > 0 ? params.segment_size : 100.0;
        // The file's real average comes before the reported bitrate. 600 MB over 1200 s is 0.5 MB
        // per second, so 100 MB pieces last 200 s.
        double rate = 0;  // bits per second
        if (params.file_size > 0)
            rate = static_cast<double>(params.file_size) * 8 / duration;
        else if (bitrate > 0)
            rate = static_cast<double>(bitrate);
        if (rate > 0)
            append_fixed_length(plan, th, body_end, megabytes * 1024 * 1024 / (rate / 8),
                                shortest_last_stretch(params));
        break;
    }
    case SplitMode::manual:
    case SplitMode::scene:
    case SplitMode::list:
        break;
    }

    if (tt > 0)
        plan.append({duration - tt, duration, SegmentLabel::tail});
    return plan;
}

SegmentPlan build_scene_segments(const QList<double>& cut_points, double duration,
                                 double trim_head, double trim_tail)
{
    const double th = trim_value(trim_head);
    const double tt = trim_value(trim_tail);
    if (th + tt >= duration)
        return {{0.0, duration, SegmentLabel::head}};

    const double body_end = duration - tt;
    QList<double> bounds;
    bounds.reserve(cut_points.size() + 4);
    bounds << 0.0 << th;
    for (const double t : cut_points) {
        if (th < t && t < body_end)
            bounds.append(t);
    }
    bounds << body_end << duration;
    // Rounding must come before sorting and removing duplicates, so that cuts at 12.339 and 12.341
    // collapse into one boundary.
    for (double& b : bounds)
        b = round_decimals(b, 2);
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    SegmentPlan plan;
    const qsizetype k = bounds.size() - 1;
    plan.reserve(k);
    for (qsizetype i = 0; i < k; ++i) {
        const double a = bounds.at(i);
        const double b = bounds.at(i + 1);
        // The skipped stretch is not given to a neighbour, so the plan can have a small gap here.
        if (b - a < 0.05)
            continue;
        SegmentLabel label = SegmentLabel::body;
        // Labels go by position: cuts inside either trim were filtered out above, so none can
        // split the head or tail.
        if (i == 0 && th > 0)
            label = SegmentLabel::head;
        else if (i == k - 1 && tt > 0)
            label = SegmentLabel::tail;
        plan.append({a, b, label});
    }
    return plan;
}

QString explain_no_segments(SplitMode mode, const SplitParams& params, double duration,
                            qint64 bitrate)
{
    if (mode == SplitMode::manual && strip_blanks(params.timestamps).isEmpty())
        return QStringLiteral("「手动时间点」是空的，请填写切点（例如 10,30,60）");
    // Size mode needs just one of the two, so this reason applies only when both are missing.
    if (mode == SplitMode::size && bitrate <= 0 && params.file_size <= 0)
        return QStringLiteral("读不到这个文件的码率，无法按大小切；请改用「按时长」或「等分」");
    if (mode == SplitMode::scene)
        return QStringLiteral("没有检测到切点，请先点「检测场景切点」");
    return QStringLiteral("参数不合理（时长 %1 秒，模式 %2，码率 %3）")
        .arg(fixed_decimal(duration, 1), split_mode_key(mode), QString::number(bitrate));
}
