#pragma once
// Stream-copied pieces that follow each other in a plan are cut by one FFmpeg run that reads the
// source once and hands every packet to exactly one piece (FFmpeg's segment muxer, split at the
// pieces' starts). Separate runs per piece would each seek, and how a seek lands differs from
// container to container: pieces would repeat content at their joins.

#include "split/cut_settings.h"
#include "split/progress_store.h"
#include "split/split_task.h"
#include "split/work_folder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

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
    // The first piece starts at the source's start; otherwise the run also writes what lies before
    // it, as a piece of its own that is thrown away.
    bool from_file_start() const { return pieces.first().start < 0.001; }
};

// The times at which the run starts a new file, as FFmpeg's "-segment_times" list: each a hair
// before its piece's start (FFmpeg starts a file at the first keyframe at or after the time).
// Empty when one piece from the source's start is all there is.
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

// A copied piece that failed its proof in a way an exact cut can mend (it started late, stopped
// short or cannot be decoded from its start): nothing of it was kept, and its result is left to
// the caller.
struct CopyHeal {
    int n = 0;         // its position in the task's plan
    Segment segment;   // as planned
    QString reason;    // why the copy was no good, without its indent
};

enum class CopyRunEnd {
    finished,   // every piece was cut, or has failed
    cancelled,  // the record was cancelled: the piece under way was finished, no later one begun
    aborted,    // *abort: FFmpeg was killed and its unfinished piece deleted
    oversize,   // give_back_oversize: a piece was too large; nothing was kept or logged
};

// Cuts the pieces, logging for each its segment line (the first followed by the CMD line), its
// result and its progress into the task's record, and gives each piece that proves whole its
// final name in the output folder. After an `oversize` end, *piece_sizes holds the size on disk of
// every piece the run wrote, in plan order. With to_heal, a piece that fails its proof in a way an
// exact cut can mend is listed there (its reason logged) instead of failing.
CopyRunEnd run_copy_pieces(const QString& task_id, const CutSettings& s, const CopyRunPlan& plan,
                           int total, const WorkFolder& work, ProgressStore& store,
                           const std::atomic_bool* abort, QList<qint64>* piece_sizes = nullptr,
                           QList<CopyHeal>* to_heal = nullptr);
