#pragma once
// Where a file's moving picture ends. A file's sound often runs on past its last picture, and a
// piece planned in that stretch would hold no picture at all.

#include <QString>
#include <optional>

// The end of the first video stream's last picture (its presentation time plus its duration), in
// seconds counted from the file's start (`start`, the timeline's first time), from a listing of
// the packets of the last `look_back` seconds before `duration`. None when they cannot be listed.
std::optional<double> picture_end(const QString& path, const QString& ffmpeg_path, double duration,
                                  double start, double look_back = 5.0);
