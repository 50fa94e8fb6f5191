#pragma once
// At the start each file's header is read again before its plan is made, and in 快速模式 the
// plan of 按时长 and 等分 then waits for the keyframes near its cuts: two FFmpeg runs, one after
// the other, before the cut can begin. The keyframes are listed beside that read instead, near the
// cuts the length the file list read gives, with the streams it read; they count only when the
// fresh read gives the same run (see keep_keyframes_ahead). Otherwise, or where the fresh length
// moves a cut, the snap lists what is still open as before.

#include "batch/batch_settings.h"
#include "batch/file_entry.h"
#include "engine/keyframe_windows.h"

#include <atomic>
#include <future>
#include <optional>

// The listing begun for this file, or none when its plan would not look for keyframes in windows
// or the list holds no length and streams for it. Stopped with the start when `stop` is set.
std::optional<std::future<KeyframesAhead>> start_keyframes_ahead(const FileEntry& entry, const BatchSettings& b,
                                                                 const QString& ffmpeg,
                                                                 const std::atomic_bool* stop);
