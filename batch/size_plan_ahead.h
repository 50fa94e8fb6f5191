#pragma once
// 按大小 in 快速模式 sizes the pieces from the file's packets (from an MP4's sample tables, a long
// read for a big file) once the file's header has been read again at the start: two FFmpeg runs,
// one after the other, before the cut can begin. The sizing runs beside that read instead, from
// the length and streams the file list read when the file was added; its plan counts only when the
// fresh read gives the very same length and streams, which are all the sizing reads of the header.

#include "batch/batch_settings.h"
#include "batch/file_entry.h"
#include "engine/probe.h"
#include "split/size/size_copy_plan.h"

#include <atomic>
#include <future>
#include <optional>

struct SizePlanAhead {
    std::future<SizeCopyPlanning> planning;
    MediaInfo media;  // what the list read, which the sizing was given
    double duration = 0;
};

// The sizing begun for this file, or none when its plan would not be sized from its packets or the
// list holds no length and streams for it. Stopped with the start when `stop` is set.
std::optional<SizePlanAhead> start_size_plan_ahead(const FileEntry& entry, const BatchSettings& b,
                                                   const QString& ffmpeg, const std::atomic_bool* stop);

// The sizing's plan when the fresh read `probed` gives what the list did; none otherwise (the
// sizing is then waited for and dropped).
std::optional<SizeCopyPlanning> size_plan_ahead_result(SizePlanAhead& ahead, const RobustDuration& probed);
