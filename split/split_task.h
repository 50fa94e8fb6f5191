#pragma once
// What the window hands the batch worker for one file.

#include "engine/chapters.h"
#include "engine/media_streams.h"
#include "planning/list_plan.h"
#include "planning/segment.h"
#include "planning/size_plan.h"

#include <QString>
#include <QStringList>
#include <optional>

struct SplitTask {
    QString task_id;   // "w" + the file's position in the list, at least three digits
    QString filepath;  // the source file
    QString outdir;    // the output folder, already created by the window
    SegmentPlan segments;
    bool fast_mode = false;  // true allows stream copy
    QString quality;         // "高", "中" or "低"
    bool is_audio = false;
    SplitMode split_mode = SplitMode::duration;
    int target_mb = 0;       // MB per piece in size mode, else 0
    bool body_copy = false;  // the trimmed copy plan was accepted
    // Pieces re-encoded only to place their cuts exactly get new pictures only next to their cuts
    // and keep the source's packets between (smart cut), where the source allows it.
    bool smart_cut = false;
    QStringList extra_log;   // lines written right after the record's first line
    QString output_stem;     // the pieces' name stem; empty means the source's own stem
    // The source's streams as the window's duration probe listed them; when absent the runner
    // looks at the source itself.
    std::optional<MediaInfo> source_info;
    // Size mode in fast mode: the source's stretches between keyframes with their real sizes, from
    // which the plan was made. With them the pieces are copied losslessly, each at most target_mb.
    QList<SizeUnit> size_units;
    // Named points: each piece's label (which names its file) and tags, position by position
    // (empty in other modes);
    // a lossless sound file cut to the sample by re-encoding to its own codec; a list that came
    // from the file's own chapters, which its pieces then do not carry.
    QStringList piece_labels;
    QList<PieceTags> piece_tags;
    bool lossless_audio = false;
    bool list_from_chapters = false;
    // The plan's last piece ends before the source's end, so that it is cut with an end too.
    bool last_piece_ends_early = false;
    // Named points from another list: the file's own chapters, of which each piece carries those
    // inside its own range.
    QList<Chapter> source_chapters;
};
