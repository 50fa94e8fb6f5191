/*
 * Moves the inner cuts of a trimmed plan onto keyframes and gives back either the moved plan or a
 * refusal with its reason. The keyframes are cleaned and sorted first, since the searches depend
 * on their order; then the body range is taken between the end of the head and the start of the
 * tail. Each inner cut is snapped and checked against that range and the cut before it, and the
 * resulting lengths are compared with the average. The outer two bounds stay where the trimming
 * put them, so the first body piece may have to be re-encoded.
 */
#include "planning/trim_copy_plan.h"

#include "engine/text_format.h"
#include "planning/keyframe_snap.h"

#include <algorithm>
#include <cmath>

namespace {

TrimCopyResult refuse(const QString& note) { return {std::nullopt, false, note}; }

// The first keyframe at or after t - 0.05, if any.
std::optional<double> first_ge(const QList<double>& keyframes, double t)
{
    const auto it = std::lower_bound(keyframes.cbegin(), keyframes.cend(), t - 0.05);
    if (it == keyframes.cend())
        return std::nullopt;
    return *it;
}

QString seconds_text(double v) { return fixed_decimal(v, 1) + QStringLiteral(" 秒"); }

}  // namespace

TrimCopyResult prepare_trim_copy_plan(const SegmentPlan& segments, const QList<double>& keyframes,
                                      double max_shift, double max_dev)
{
    // The keyframes keep their full precision: the copied pieces start exactly on them, and a
    // time rounded up would lie past its keyframe.
    QList<double> keys;
    keys.reserve(keyframes.size());
    // A NaN has no place in an ordering, so it would break the sort and the binary search below.
    for (const double k : keyframes) {
        if (std::isfinite(k))
            keys.append(k);
    }
    std::sort(keys.begin(), keys.end());
    // Duplicates go before the count, so the same time listed twice does not pass as two
    // keyframes.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.size() < 2)
        return refuse(QStringLiteral("关键帧太少，不适用提速"));

    const auto head_it = std::find_if(segments.cbegin(), segments.cend(),
                                      [](const Segment& s) { return s.label == SegmentLabel::head; });
    const auto tail_it = std::find_if(segments.cbegin(), segments.cend(),
                                      [](const Segment& s) { return s.label == SegmentLabel::tail; });
    QList<double> body_starts;
    for (const Segment& s : segments) {
        if (s.label == SegmentLabel::body)
            body_starts.append(s.start);
    }
    if (body_starts.isEmpty())
        return refuse(QStringLiteral("没有正文段，不适用提速"));

    const bool has_head = head_it != segments.cend();
    const bool has_tail = tail_it != segments.cend();
    // A body piece was found above, so the plan is not empty and last() is valid.
    const double d = segments.last().end;
    const double th = has_head ? head_it->end : 0.0;
    const double tt = has_tail ? tail_it->start : d;
    if (tt - th < 0.2)
        return refuse(QStringLiteral("有效区间太短，不适用提速"));

    const qsizetype n = body_starts.size();
    const double p = (tt - th) / static_cast<double>(n);
    // Long pieces get more room: with max_dev 1.0, an average of 10 s allows 1 s and an average of
    // 60 s allows 3 s.
    const double tol = std::max(max_dev, 0.05 * p);

    QList<double> bounds;
    bounds.reserve(n + 1);
    bounds.append(th);
    // Starts at 1 because the first body piece begins at th, which is not snapped.
    for (qsizetype i = 1; i < n; ++i) {
        const double c = body_starts.at(i);
        const double k = nearest(keys, c);
        const double shift = std::abs(k - c);
        if (shift > max_shift) {
            return refuse(
                QStringLiteral("切点挪动 %1 秒 > %2 秒（关键帧离您设定的位置太远）⇒ 不提速，改用精确切割")
                    .arg(fixed_decimal(shift, 1), fixed_decimal(max_shift, 1)));
        }
        if (k <= th + 0.05 || k >= tt - 0.05) {
            return refuse(
                QStringLiteral("切点吸附后越出正文区间（%1 秒不在 %2~%3 内）⇒ 不提速，改用精确切割")
                    .arg(fixed_decimal(k, 1), fixed_decimal(th, 1), fixed_decimal(tt, 1)));
        }
        // For i = 1 the last bound is th, already checked above. Cuts at 10.0 and 10.6 with 10.2
        // as the nearest keyframe of both would otherwise leave an empty piece.
        if (i > 1 && k <= bounds.last() + 0.05) {
            return refuse(
                QStringLiteral("相邻两个切点吸附到同一个关键帧（%1 秒）⇒ 会分出不存在的段⇒ 不提速，改用精确切割")
                    .arg(fixed_decimal(k, 1)));
        }
        bounds.append(k);
    }
    bounds.append(tt);

    // The search can return a keyframe far past th, hence the distance check: with th = 5.0, a
    // keyframe at 4.97 lets the first piece be copied, while 5.4 as the next one marks it body_re.
    const std::optional<double> k1 = first_ge(keys, th);
    const SegmentLabel first_label =
        k1 && std::abs(*k1 - th) <= 0.05 ? SegmentLabel::body : SegmentLabel::body_re;

    SegmentPlan plan;
    plan.reserve(n + 2);
    if (has_head)
        plan.append({0.0, th, SegmentLabel::head});
    double worst = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const Segment piece{bounds.at(i), bounds.at(i + 1),
                            i == 0 ? first_label : SegmentLabel::body};
        // Opposite moves add up: with an average of 10 s, cuts moved from 10 to 9.2 and from 20 to
        // 20.9 give an 11.7 s piece, 1.7 s off, though neither moved more than 1 s.
        worst = std::max(worst, std::abs(piece.duration() - p));
        plan.append(piece);
    }
    if (has_tail)
        plan.append({tt, d, SegmentLabel::tail});

    if (worst > tol) {
        return refuse(QStringLiteral("段长最大偏差 %1 秒 > 容差 %2 秒⇒ 不提速，改用精确切割")
                          .arg(fixed_decimal(worst, 1), fixed_decimal(tol, 1)));
    }
    // Zero when the single body piece does not start on a keyframe; the plan would then save
    // nothing.
    const qsizetype copied = first_label == SegmentLabel::body ? n : n - 1;
    if (copied == 0)
        return refuse(QStringLiteral("没有可流拷贝的正文段 ⇒ 不提速，改用精确切割"));

    const QString note =
        QStringLiteral("【测试版提速 v3.2】正文共 %1 段：%2 段直接搬数据（秒级），%3 段因起点不是关键帧需重新压缩；片头/片尾严格按设定秒数（片头 %4、片尾 %5）。正文段长最大偏差 %6 秒（容差 %7 秒）")
            .arg(QString::number(n), QString::number(copied), QString::number(n - copied),
                 has_head ? seconds_text(th) : QStringLiteral("无"),
                 has_tail ? seconds_text(d - tt) : QStringLiteral("无"), fixed_decimal(worst, 1),
                 fixed_decimal(tol, 1));
    return {plan, true, note};
}
