#pragma once
// Where a piece cut by smart cut re-encodes and where it copies. A piece [a, b) that starts or
// ends between keyframes needs new pictures only from a to the first keyframe K1 at or after a
// (the head), and from the last keyframe K2 at or before the first picture after the piece to b
// (the tail); the source's own packets from K1 to K2 (the middle) are copied untouched. The plan
// is made from the source's per-packet listing, so every count and time in it is the source's own.

#include "engine/packet_listing.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

struct SmartCutPlan {
    // Frame times in seconds on the source's timeline.
    double first_frame = 0;  // the piece's first picture
    double k1 = 0;           // the middle's first picture, a keyframe
    double k2 = 0;           // the tail's first picture, a keyframe (the source's end when the
                             // middle runs to the end)
    bool middle_to_end = false;
    int head_frames = 0;
    int tail_frames = 0;
    QList<ListedPacket> middle;  // the source's packets the middle copies, in decoding order
    // Bounds for the re-encoded parts, halfway between neighbouring pictures, so that rounding a
    // time never moves a picture across a bound.
    double head_from = 0, head_to = 0;
    double tail_from = 0, tail_to = 0;
    double frame_seconds = 0;  // a typical picture's duration

    int total_frames() const { return head_frames + static_cast<int>(middle.size()) + tail_frames; }
};

// Why a piece gets no smart-cut plan and is re-encoded whole.
enum class SmartCutMiss {
    none,                  // there is a plan
    no_picture,            // no picture is shown inside the piece
    open_gop,              // the keyframes inside the piece are no clean starting point (an open
                           // GOP, or keyframes a decoder cannot start from)
    no_keyframe_interval,  // no whole stretch from one keyframe to the next lies inside the piece
};

struct SmartCutChoice {
    std::optional<SmartCutPlan> plan;
    SmartCutMiss miss = SmartCutMiss::none;  // when there is no plan, why
    QString reason;                          // the same in words
};

// The bound before picture i of `times` (ascending seconds): halfway between it and the picture
// before it, half a picture (`frame` seconds) before the first, half a picture after the last when
// i is past the end. A trim at such a bound never moves a picture across it by rounding.
double picture_bound(const QList<double>& times, qsizetype i, double frame);

// `video`: the source's first video stream, in decoding order. `clean_keys`: when given, the
// presentation times of the only keyframes a decoder can start from (an H.264 or HEVC IDR picture);
// otherwise every keyframe can. A keyframe also counts only when no picture decoded after it is
// shown before it (an open GOP's leading pictures refer to the previous GOP). `to_end`: the piece
// runs to the source's end, so its middle may too.
SmartCutChoice plan_smart_cut(const QList<ListedPacket>& video, const TimeBase& tb,
                              const std::optional<QSet<qint64>>& clean_keys, double a, double b,
                              bool to_end);
