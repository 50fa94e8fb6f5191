#pragma once
// The words every part of the program uses to talk about a plan of pieces.

#include <QList>
#include <QString>
#include <optional>

// What a piece is. head/tail: the trimmed-off opening and closing (also the single whole-file
// piece when the trims reach the duration); body: content between them; body_re: the first body
// piece of a trimmed copy plan when it does not start on a keyframe.
enum class SegmentLabel { head, body, tail, body_re };

QString segment_label_name(SegmentLabel label);

struct Segment {
    double start = 0.0;
    double end = 0.0;
    SegmentLabel label = SegmentLabel::body;

    double duration() const { return end - start; }
    bool operator==(const Segment&) const = default;
};

using SegmentPlan = QList<Segment>;

enum class SplitMode { duration, equal, manual, size, scene, list };

// "duration", "equal", "manual", "size", "scene", "list".
QString split_mode_key(SplitMode mode);
std::optional<SplitMode> split_mode_from_key(const QString& key);

// Parameters of calculate_segments. A field the window does not set keeps its default.
struct SplitParams {
    double segment_duration = 30;  // seconds, "duration" mode
    int parts = 4;                 // "equal" mode
    QString timestamps;            // "manual" mode: the field exactly as typed
    double segment_size = 100;     // MB (1024 * 1024 bytes), "size" mode
    qint64 file_size = 0;          // bytes; 0 when unknown
    double trim_head = 0;          // seconds
    double trim_tail = 0;          // seconds
    double frame_seconds = 0;      // how long one picture of the video lasts; 0 without video
};

// The shortest stretch worth a piece of its own at the end of a run of pieces: under 0.05 s, or
// shorter than one picture, a remainder holds no picture (the sound of a file often runs a few
// milliseconds past its last one) and belongs to the piece before it.
double shortest_last_stretch(const SplitParams& params);
