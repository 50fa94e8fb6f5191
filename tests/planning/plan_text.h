#pragma once
// Plans written out as text for exact comparison in the planning tests: every number in its
// shortest round-trip form, so two texts are equal only when the doubles are.

#include "engine/text_format.h"
#include "planning/segment.h"

#include <QStringList>

inline Segment body(double a, double b) { return {a, b, SegmentLabel::body}; }
inline Segment head(double a, double b) { return {a, b, SegmentLabel::head}; }
inline Segment tail(double a, double b) { return {a, b, SegmentLabel::tail}; }
inline Segment body_re(double a, double b) { return {a, b, SegmentLabel::body_re}; }

inline QString plan_text(const SegmentPlan& plan)
{
    QStringList parts;
    for (const Segment& s : plan) {
        QString piece = "(" + shortest_decimal(s.start) + ", " + shortest_decimal(s.end);
        if (s.label != SegmentLabel::body)
            piece += ", " + segment_label_name(s.label);
        parts << piece + ")";
    }
    return parts.join(' ');
}

// Keyframes every `step` seconds from `from` to `to`, both included.
inline QList<double> every(double step, double from, double to)
{
    QList<double> out;
    for (int i = 0; from + i * step <= to; ++i)
        out << from + i * step;
    return out;
}
