#pragma once
// The FFmpeg command line of one re-encoded piece.

#include "engine/media_streams.h"
#include "split/cut_settings.h"
#include "split/encode/seek_strategy.h"
#include "split/split_task.h"

#include <QList>
#include <QString>
#include <QStringList>

// The filter arguments of a re-encoded piece: the video and the sound end at `end_time` (empty:
// at the input's end) on the time line of its start, the frame size made even where the source's
// is odd, and the pictures passed on with their own times.
QStringList piece_filter_args(const CutSettings& s, const QString& end_time);

// The whole command line of one re-encoded piece: the engine's path first, the output path last.
// A piece that runs to the end (the plan's last) has no end time or length, so it reaches the
// input's real end even when the measured duration falls short of it. The piece seeks as `method`
// says (see seek_strategy.h). Stream-copied pieces have no command of their own (they are cut by
// the copy run, split/copy/copy_run.h): asking for one throws std::invalid_argument.
QStringList build_segment_command(const CutSettings& s, CutShape shape, const Segment& seg,
                                  const QString& output_path, bool to_end = false,
                                  SeekMethod method = SeekMethod::early_input);
