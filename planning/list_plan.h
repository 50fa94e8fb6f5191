#pragma once
// The plan of a file in the named-points mode: each point of a list starts a piece that runs to
// the next point, or to its own end where the list gives one; a stretch before the first point
// becomes a piece without a label. Pure. (Fast mode moves its cuts onto keyframes by
// snap_list_to_keyframes, planning/list_snap.h.)

#include "planning/cut_list.h"
#include "planning/segment.h"

#include <QList>
#include <QString>
#include <QStringList>

// What a piece is called inside the file it becomes: its title tag, and for a CUE sheet's track
// the album's tags and its number.
struct PieceTags {
    QString title, artist, album, date, genre;
    int track = 0;
};

struct ListPlan {
    SegmentPlan plan;
    QList<PieceTags> tags;  // one per piece; a piece without a label has an empty title
};

// A stretch before the first point up to this long belongs to no piece.
inline constexpr double LIST_LEAD_IN_IGNORED = 0.05;

// The pieces of a list that check_cut_points found no fault in, for a file of `duration` seconds.
ListPlan plan_from_cut_list(const CutList& list, double duration);
