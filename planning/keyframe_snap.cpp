/*
 * Settles for one file whether its pieces may be stream-copied, and moves inner cuts onto
 * keyframes where that is needed. apply_keyframe_snap follows the answer of fast_check and asks
 * for the keyframe listing only in the snap and nearest cases. The snapping itself is plain
 * arithmetic on plans. When it finds no usable plan, or the listing throws, the input plan goes
 * back unchanged.
 */
#include "planning/keyframe_snap.h"

#include "engine/text_format.h"
#include "planning/cut_list.h"
#include "planning/piece_method.h"

#include <algorithm>
#include <cmath>
#include <exception>

double nearest(const QList<double>& keyframes, double t)
{
    // lower_bound gives the first keyframe at or after t, so the answer is that one or its left
    // neighbour. With keyframes 0, 4 and 8, t = 6 is a tie and gives 4. An empty list has nothing
    // to dereference, so callers must rule it out first.
    const auto it = std::lower_bound(keyframes.cbegin(), keyframes.cend(), t);
    if (it == keyframes.cbegin())
        return *it;
    if (it == keyframes.cend())
        return *(it - 1);
    const double before = *(it - 1);
    const double after = *it;
    return std::abs(before - t) <= std::abs(after - t) ? before : after;
}

SnapResult snap_segments_to_keyframes(const SegmentPlan& segments, const KeyframeListing& keyframes,
                                      double plan_duration, double tolerance)
{
    // The listing's times are ascending and finite.
    const QList<double>& sorted = keyframes.times;
    if (sorted.isEmpty() || segments.size() < 2)
        return {std::nullopt, QString()};

    QList<double> bounds;
    bounds.reserve(segments.size() + 1);
    bounds.append(0.0);
    qsizetype merged = 0;
    for (qsizetype j = 1; j < segments.size(); ++j) {
        const double b = nearest(sorted, segments.at(j).start);
        // Cuts that land on the same keyframe merge their pieces instead of leaving an empty one.
        // With keyframes 0, 10 and 20, cuts at 4, 9 and 18 give bounds 0, 10 and 20 and one merge.
        if (b > bounds.last() + 0.05)
            bounds.append(b);
        else
            ++merged;
    }
    if (bounds.size() < 2)
        return {std::nullopt, QStringLiteral("关键帧太少，无法吸附")};
    bounds.append(segments.last().end);

    SegmentPlan plan;
    plan.reserve(bounds.size() - 1);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const double a = bounds.at(i);
        const double b = bounds.at(i + 1);
        // This concerns the last pair, as the inner bounds already stand further apart. The plan's
        // end isn't snapped, so the last keyframe may lie just before it or even past it.
        if (b - a < 0.05)
            continue;
        plan.append({a, b, SegmentLabel::body});
    }
    if (plan.size() < 2)
        return {std::nullopt, QStringLiteral("吸附后段数过少")};

    const double low = plan_duration * (1 - tolerance);
    const double high = plan_duration * (1 + tolerance);
    // The last piece is left out because it holds whatever remains. With a plan_duration of 10 and
    // a tolerance of 0.5, the others must be 5 to 15 seconds long.
    for (qsizetype i = 0; i + 1 < plan.size(); ++i) {
        const double length = plan.at(i).duration();
        if (length < low || length > high) {
            return {std::nullopt, QStringLiteral("关键帧间隔过大（吸附后某段 %1s，计划 %2s）")
                                      .arg(fixed_decimal(length, 1), fixed_decimal(plan_duration, 1))};
        }
    }

    const QList<double> gaps = keyframes.intervals();
    const double min_gap = gaps.isEmpty() ? 0 : *std::min_element(gaps.cbegin(), gaps.cend());
    const double max_gap = gaps.isEmpty() ? 0 : *std::max_element(gaps.cbegin(), gaps.cend());
    const QString merge_text =
        merged > 0 ? QStringLiteral("，合并 %1 处").arg(merged) : QString();
    const QString note = QStringLiteral("切点已吸附到关键帧：%1 段，首尾相接不重复（关键帧间隔 %2~%3 秒%4）")
                             .arg(QString::number(plan.size()), fixed_decimal(min_gap, 1),
                                  fixed_decimal(max_gap, 1), merge_text);
    return {plan, note};
}

QList<double> keyframe_query_times(const SegmentPlan& plan, bool trimmed)
{
    QList<double> times;
    // Pieces starting at 5, 15 and 25 give 15 and 25, and 5 as well when the plan is trimmed and
    // has no head piece.
    if (trimmed && !plan.isEmpty() && plan.first().label != SegmentLabel::head)
        times << plan.first().start;
    for (qsizetype j = 1; j < plan.size(); ++j)
        times << plan.at(j).start;
    return times;
}

namespace {

QString listing_error_note(const std::exception& e)
{
    return QStringLiteral("关键帧探测异常（%1）⇒ 改用「精确切割（重编码）」保证切点准确。")
        .arg(left_chars(QString::fromUtf8(e.what()), 60));
}

}  // namespace

KeyframeDecision apply_keyframe_snap(const SegmentPlan& segments, SplitMode mode,
                                     double plan_duration, bool is_audio, bool fast_mode,
                                     bool has_trim,
                                     const std::function<KeyframeListing()>& list_keyframes)
{
    switch (fast_check(mode, fast_mode, is_audio, has_trim)) {
    case FastCheck::none:
        break;
    case FastCheck::trimmed_copy:
        // Trimmed plans are not snapped here; the trimmed copy plan takes care of them.
        return {segments, true, {}};
    case FastCheck::snap: {
        SnapResult snap;
        try {
            snap = snap_segments_to_keyframes(segments, list_keyframes(), plan_duration);
        } catch (const std::exception& e) {
            return {segments, false, {listing_error_note(e)}};
        }
        if (snap.plan)
            return {*snap.plan, true, {snap.note}};
        if (!snap.note.isEmpty()) {
            return {segments, false,
                    {QStringLiteral("%1 ⇒ 改用「精确切割（重编码）」，稍慢但切点百分百准。")
                         .arg(snap.note)}};
        }
        // No plan and no reason means snapping didn't apply, so the copy goes ahead on the plan as
        // given.
        return {segments, true, {}};
    }
    case FastCheck::nearest:
        try {
            const ListSnap snap = snap_list_to_keyframes(segments, list_keyframes().times);
            // When two cuts share a keyframe the moved plan is dropped, so accurate cutting works
            // from the cuts as asked.
            return {snap.usable ? snap.plan : segments, snap.usable,
                    snap.note.isEmpty() ? QStringList() : QStringList{snap.note}};
        } catch (const std::exception& e) {
            return {segments, false, {listing_error_note(e)}};
        }
    case FastCheck::refused:
        return {segments, false,
                {QStringLiteral("关键帧分段改用「精确切割（重编码）」——切点落在画面变化处，流拷贝会在段首重复上一段画面。")}};
    }
    // After FastCheck::none the caller's fast_mode stands as it is.
    return {segments, fast_mode, {}};
}
