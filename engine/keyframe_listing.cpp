#include "engine/keyframe_listing.h"

#include <algorithm>
#include <cmath>

namespace {

void sort_unique(QList<double>& v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

const KeyframeStretch* stretch_holding(const QList<KeyframeStretch>& stretches, double t)
{
    for (const KeyframeStretch& s : stretches) {
        if (s.from <= t - SETTLE_MARGIN && t + SETTLE_MARGIN < s.to)
            return &s;
    }
    return nullptr;
}

}  // namespace

KeyframeListing::KeyframeListing(const QList<double>& whole) : times(whole), whole_file(true)
{
    times.removeIf([](double t) { return !std::isfinite(t); });
    sort_unique(times);
}

std::optional<double> KeyframeListing::settled_nearest(double t) const
{
    const KeyframeStretch everything;
    const KeyframeStretch* s = whole() ? &everything : stretch_holding(stretches, t);
    if (!s)
        return std::nullopt;
    // The listed keyframes of the stretch on either side of t.
    const auto after_it = std::upper_bound(times.cbegin(), times.cend(), t);
    std::optional<double> before, after;
    if (after_it != times.cbegin() && *(after_it - 1) >= s->from)
        before = *(after_it - 1);
    if (after_it != times.cend() && *after_it < s->to)
        after = *after_it;
    if (before && after)
        return t - *before <= *after - t ? *before : *after;
    // A keyframe beyond the stretch lies at least as far as its edge: one inside that is nearer
    // than the edge wins. Of two at the same distance the earlier one wins, hence ≤ after and <
    // before.
    if (before && t - *before <= s->to - t)
        return before;
    if (after && *after - t < t - s->from)
        return after;
    return std::nullopt;
}

QList<double> KeyframeListing::intervals() const
{
    QList<double> gaps;
    for (qsizetype i = 1; i < times.size(); ++i) {
        const double a = times.at(i - 1);
        const double b = times.at(i);
        const bool together =
            whole() || std::any_of(stretches.cbegin(), stretches.cend(), [&](const KeyframeStretch& s) {
                return s.from <= a && b < s.to;
            });
        if (together)
            gaps.append(b - a);
    }
    return gaps;
}

void KeyframeListing::merge(const KeyframeListing& other)
{
    if (whole())
        return;  // nothing to learn: this one knows every keyframe
    if (other.whole()) {
        *this = other;
        return;
    }
    times += other.times;
    sort_unique(times);
    QList<KeyframeStretch> all = stretches + other.stretches;
    std::sort(all.begin(), all.end(),
              [](const KeyframeStretch& a, const KeyframeStretch& b) { return a.from < b.from; });
    QList<KeyframeStretch> joined;
    for (const KeyframeStretch& s : all) {
        if (!joined.isEmpty() && s.from <= joined.last().to)
            joined.last().to = std::max(joined.last().to, s.to);
        else
            joined.append(s);
    }
    stretches = joined;
}
