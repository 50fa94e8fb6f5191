#pragma once
// Reading how far FFmpeg has come from the progress lines it prints.

#include <QString>
#include <optional>

// The position an FFmpeg progress line reports ("time=HH:MM:SS.ff"), in seconds; none without one.
std::optional<double> progress_position(const QString& line);

// The percent of a piece of `duration` seconds at `position`: 0..99, truncated; 0 when duration
// <= 0 or the position is not past the start.
int percent_of(double position, double duration);

// The percent of a piece of `duration` seconds that an FFmpeg progress line reports; none when
// the line carries no "time=HH:MM:SS.ff".
std::optional<int> progress_percent(const QString& line, double duration);
