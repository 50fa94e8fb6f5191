#pragma once
// The text forms of times and sizes: for the file table, the log and FFmpeg command lines.

#include <QString>

// Display time in whole seconds, "HH:MM:SS" (hours may have more digits); fractions dropped.
QString format_time(double seconds);

// Display size with one decimal and a unit from B to TB ("1.5MB"); "未知" for 0 or less.
QString format_size(double size_bytes);

// FFmpeg time text "HH:MM:SS.mmm", rounded to whole milliseconds (ties to even).
QString format_time_ffmpeg(double seconds);
