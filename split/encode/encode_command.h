#pragma once
// The FFmpeg command line of one piece, and the streams a stream copy carries.

#include "engine/media_streams.h"
#include "split/cut_settings.h"
#include "split/encode/seek_strategy.h"
#include "split/split_task.h"

#include <QList>
#include <QString>
#include <QStringList>

// The streams of a source that a stream copy into a file with extension `ext` cannot carry: data
// streams (a QuickTime file keeps its timecode track), attachments outside Matroska, and streams
// FFmpeg cannot name.
QList<MediaStream> copy_left_out_streams(const MediaInfo& info, const QString& ext);

// The streams and codecs of a stream copy: every stream but those the container cannot hold,
// copied; a sound file's pictures (cover art) left out.
QStringList copy_stream_args(const CutSettings& s);

// The filter arguments of a re-encoded piece: the video and the sound end at `end_time` (empty:
// at the input's end) on the time line of its start, the frame size made even where the source's
// is odd, and the pictures passed on with their own times.
QStringList piece_filter_args(const CutSettings& s, const QString& end_time);

// The whole command line of one piece: the engine's path first, the output path last. A piece that
// runs to the end (the plan's last) has no end time or length, so it reaches the input's real end
// even when the measured duration falls short of it.
// Re-encoded pieces seek as `method` says (see seek_strategy.h).
QStringList build_segment_command(const CutSettings& s, CutShape shape, const Segment& seg,
                                  const QString& output_path, bool to_end = false,
                                  SeekMethod method = SeekMethod::early_input);
