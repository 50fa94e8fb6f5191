#pragma once
// The streams a stream copy carries into the output's container.

#include "engine/media_streams.h"
#include "split/cut_settings.h"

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
