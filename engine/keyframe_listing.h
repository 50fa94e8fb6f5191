#pragma once
// The keyframes a listing has found: the whole file's, or those of some stretches of it. A
// listing of stretches answers only what those stretches settle: which keyframe is nearest a
// time, and whether one lies within a few hundredths of it.

#include <QList>

#include <limits>
#include <optional>

// A stretch of the file whose keyframes were all listed: from ≤ t < to.
struct KeyframeStretch {
    double from = -std::numeric_limits<double>::infinity();
    double to = std::numeric_limits<double>::infinity();
};

struct KeyframeListing {
    QList<double> times;               // ascending, without repeats
    QList<KeyframeStretch> stretches;  // ascending, apart: where the listing is complete
    bool whole_file = false;           // the whole file was listed (the stretches are unused)

    KeyframeListing() = default;  // nothing listed
    // The whole file's keyframes (implicit: a whole listing is what most callers hand over).
    KeyframeListing(const QList<double>& whole);  // NOLINT(google-explicit-constructor)

    bool whole() const { return whole_file; }

    // The keyframe nearest t (of two as near, the earlier), when the listing settles it: a
    // stretch holds t with a margin of SETTLE_MARGIN on either side, and no keyframe outside it
    // could be nearer. Always settled (when there are keyframes) for a whole listing.
    std::optional<double> settled_nearest(double t) const;
    bool settles(double t) const { return settled_nearest(t).has_value(); }

    // The intervals between keyframes that follow each other in the file, as far as listed.
    QList<double> intervals() const;

    // Takes in another listing of the same file: its keyframes and stretches.
    void merge(const KeyframeListing& other);
};

// How far on either side of a time a listing must reach to settle it: a keyframe that close to
// a cut counts as lying on it.
inline constexpr double SETTLE_MARGIN = 0.05;
