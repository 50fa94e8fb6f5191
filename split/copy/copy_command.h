#pragma once
// The one FFmpeg run that cuts a plan's copied pieces (the segment muxer, split at the pieces'
// starts) as a command line, and the list of pieces it writes as it goes.

#include "planning/segment.h"
#include "split/cut_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

class CleanEntriesAhead;

struct CopyRunPlan {
    QList<int> positions;     // the pieces' 1-based positions in the task's plan
    QList<Segment> pieces;    // their planned start and end, in plan order
    bool to_end = false;      // the last piece is the plan's last: it runs to the source's end
    bool on_keyframes = false;  // the starts lie on keyframes of the source's picture
    // A piece larger than this on disk is no piece (0: no limit). With give_back_oversize, a run
    // that ended by itself with such a piece names no piece at all and hands back every piece's
    // size, so that the caller can cut again with other split times.
    qint64 max_piece_bytes = 0;
    bool give_back_oversize = false;
    // Where the pieces' clean starts are learnt when this run's keyframe listing did not plan
    // them (none: from that listing).
    const CleanEntriesAhead* clean_ahead = nullptr;
    // The first piece starts at the source's start; otherwise the run also writes what lies before
    // it, as a piece of its own that is thrown away.
    bool from_file_start() const { return pieces.first().start < 0.001; }
};

// The times at which the run starts a new file, as FFmpeg's "-segment_times" list: each a hair
// before its piece's start (FFmpeg starts a file at the first keyframe at or after the time), and
// before the last piece's end when the run stops before the source's end. Empty when one piece
// from the source's start to its end is all there is.
QStringList copy_split_times(const CopyRunPlan& plan);

// The whole command line: the engine first, then the source read from its start, the streams
// copied, the pieces written as `pattern` ("…/c%03d.mp4") and listed in `list_path`. Without split
// times the one piece is written straight to `single_output`.
QStringList build_copy_run_command(const CutSettings& s, const CopyRunPlan& plan,
                                   const QString& pattern, const QString& list_path,
                                   const QString& single_output);

// One line of the segment muxer's list: a file and where it starts and ends in the source.
struct CopyListEntry {
    QString file;
    double start = 0;
    double end = 0;
};

// The lines of a "-segment_list_type csv" list; a line that cannot be read ends the list.
QList<CopyListEntry> parse_copy_list(const QString& text);
