#pragma once
// The stretches of a size plan for an MP4-family file, from its sample tables instead of a read of
// every packet. The header read at "-v trace" gives each sample's size, sync flag and times as
// stored; a listing of the file's first seconds, run beside it, shows how the cutting run's
// timestamps differ from those, one constant per stream, and proves the tables were read right.
// The stretches come out as the whole listing would give them, for a fraction of its time on a
// large file.

#include "planning/size_plan.h"
#include "split/size/size_copy_plan.h"

#include <QList>
#include <QString>
#include <atomic>
#include <optional>

// Whether files with this extension (no dot, any letter case) keep their samples in such tables.
bool has_mp4_sample_tables(const QString& ext);

// None when the tables cannot stand in for the listing: movie fragments, more than one edit, a
// stream the first seconds do not show (the one cut at: twice), any difference from the listed packets, a keyframe
// past `duration`. The caller then lists every packet.
std::optional<QList<SizeUnit>> size_units_from_mp4_index(const QString& path, const QString& ffmpeg_path,
                                                         const SizeListingStreams& streams,
                                                         double duration, const std::atomic_bool* stop);

// The arguments of the header read.
QStringList mp4_index_trace_args(const QString& path, const SizeListingStreams& streams);
