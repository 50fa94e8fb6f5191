#pragma once
// Size mode in fast mode: the pieces stream-copied in one segment-muxer run, cut at the split
// times planned from the source's packet sizes, and no piece ever larger than the cap. The pieces
// are measured on disk before any takes its name; a piece over the cap sends its stretch back to
// be planned again with what the container really added, and the file is cut once more. A
// keyframe interval over the cap by itself has pieces of its own (body_re), re-encoded within the
// cap; the copied pieces between such stretches are cut by one run each.

#include "planning/segment.h"
#include "split/cut_settings.h"
#include "split/progress_store.h"
#include "split/work_folder.h"

#include <QString>
#include <atomic>

// "按大小无损切割：…": what the mode does, for the task's log.
QString size_copy_line(const CutSettings& s);

// Cuts the task's whole plan as above. A piece still over the cap after the last run fails with a
// reason line, never as a success. True when the task was stopped (cancelled or aborted), with
// "已取消。" logged.
bool run_size_copy(const QString& task_id, const CutSettings& s, const SegmentPlan& plan,
                   const WorkFolder& work, ProgressStore& store, const std::atomic_bool* abort,
                   bool& reencode_drops_told);
