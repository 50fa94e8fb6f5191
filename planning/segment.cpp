/*
 * Maps the planning enums to text keys and back, and sets the length below which a final remainder
 * gets no piece of its own.
 */
#include "planning/segment.h"

#include <algorithm>

QString segment_label_name(SegmentLabel label)
{
    switch (label) {
    case SegmentLabel::head: return QStringLiteral("head");
    case SegmentLabel::body: return QStringLiteral("body");
    case SegmentLabel::tail: return QStringLiteral("tail");
    case SegmentLabel::body_re: return QStringLiteral("body_re");
    }
    return QStringLiteral("body");
}

QString split_mode_key(SplitMode mode)
{
    switch (mode) {
    case SplitMode::duration: return QStringLiteral("duration");
    case SplitMode::equal: return QStringLiteral("equal");
    case SplitMode::manual: return QStringLiteral("manual");
    case SplitMode::size: return QStringLiteral("size");
    case SplitMode::scene: return QStringLiteral("scene");
    case SplitMode::list: return QStringLiteral("list");
    }
    return QStringLiteral("duration");
}

std::optional<SplitMode> split_mode_from_key(const QString& key)
{
    // Searching through split_mode_key keeps one spelling per mode; matching is exact, and unknown
    // text gives nullopt.
    for (SplitMode m : {SplitMode::duration, SplitMode::equal, SplitMode::manual, SplitMode::size,
                        SplitMode::scene, SplitMode::list}) {
        if (split_mode_key(m) == key)
            return m;
    }
    return std::nullopt;
}

double shortest_last_stretch(const SplitParams& params)
{
    // A 0.04 s picture leaves the limit at 0.05; a 0.1 s picture raises it to 0.1.
    return std::max(0.05, params.frame_seconds);
}
