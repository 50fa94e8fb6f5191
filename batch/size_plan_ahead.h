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
#include <memory>
#include <optional>

struct SizePlanAhead {
    std::future<SizeCopyPlanning> planning;
    MediaInfo media;  // what the list read, which the sizing was given
    double duration = 0;
    // Set when the plan will not be used: its FFmpeg runs are killed rather than waited for.
    std::shared_ptr<std::atomic_bool> dropped = std::make_shared<std::atomic_bool>(false);

    SizePlanAhead() = default;
    SizePlanAhead(SizePlanAhead&&) = default;
    SizePlanAhead& operator=(SizePlanAhead&&) = default;
    // A sizing never asked for (the file was skipped first) is dropped.
    ~SizePlanAhead();
};

// The sizing begun for this file, or none when its plan would not be sized from its packets or the
// list holds no length and streams for it. Stopped with the start when `stop` is set.
std::optional<SizePlanAhead> start_size_plan_ahead(const FileEntry& entry, const BatchSettings& b,
                                                   const QString& ffmpeg, const std::atomic_bool* stop);

// The sizing's plan when the fresh read `probed` gives what the list did; none otherwise (the
// sizing is then dropped).
std::optional<SizeCopyPlanning> size_plan_ahead_result(SizePlanAhead& ahead, const RobustDuration& probed);
