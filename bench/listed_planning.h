#pragma once
// For the benchmarks: one file planned as 开始分割 plans it in the window, whose file list probed
// the file when it was added.

#include "batch/batch_file_plan.h"
#include "engine/probe.h"

#include <QFileInfo>

// The batch's planning of `path` alone, with the list's probe made now, before any clock starts.
inline BatchPlanning listed_planning(const QString& path, const QString& engine)
{
    const RobustDuration listed = probe_duration_robust(path, engine);
    BatchPlanning w;
    w.files = {FileEntry{path, listed.duration, QFileInfo(path).size(), false, listed.media}};
    w.ffmpeg = engine;
    return w;
}
