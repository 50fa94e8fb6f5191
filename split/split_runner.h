#pragma once
// Cuts one source file into the pieces of its plan, in plan order: the stream-copied pieces that
// follow each other by one FFmpeg run that reads the source once, every re-encoded piece by a run
// of its own. Everything that happens is written into the task's record in the batch's progress
// store.

#include "engine/media_streams.h"
#include "split/cut_settings.h"
#include "split/encode/encode_args.h"
#include "split/encode/encode_proof.h"
#include "split/progress_reading.h"
#include "split/progress_store.h"
#include "split/encode/quality_presets.h"
#include "split/encode/seek_strategy.h"
#include "split/encode/encode_command.h"
#include "split/split_task.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

// Runs the task. Every outcome is in the task's record; the store's lock is taken for each
// access only, never while FFmpeg runs. A cancelled record stops the task before its next piece
// (the piece under way is finished, also inside a stream-copy run). Each piece is written in the
// task's work folder and takes its final name (replacing a file of that name) only when it is
// proven whole: FFmpeg reported no write error, the file is media of the planned length, and a
// copied piece starts where planned; otherwise it is removed, so a failed run never harms an
// existing file. When *abort becomes true the running FFmpeg is killed, its unfinished piece
// deleted, and the task stops at once.
void run_split_task(const SplitTask& task, const QString& ffmpeg_path, ProgressStore& store,
                    const std::atomic_bool* abort = nullptr);
