#pragma once
// Scene-change detection: the times at which the picture changes strongly, cached per file and
// sensitivity for the whole run of the program.

#include <QList>
#include <QString>

// "low" 0.45, "medium" 0.35, "high" 0.25; any other key counts as "medium".
double scene_threshold(const QString& sensitivity);

// Ascending cut points, rounded to hundredths; the first at least 0.5 s, consecutive ones at
// least 1.0 s apart (on the unrounded times).
QList<double> filter_scene_times(QList<double> raw_times);

// Which platform's path rules a cache key follows: the running platform's, or Windows' (so the
// Windows keys can be checked anywhere).
enum class PathRules { native, windows };

// The path part of a scene-cache key: the path as the caller gave it with separators, repeated
// separators, "." and ".." normalised; letter case kept and a relative path left relative.
QString scene_cache_key_text(const QString& path, PathRules rules = PathRules::native);

// How long one analysis may take before FFmpeg is stopped: like keyframe listing, 15 minutes.
inline constexpr int SCENE_TIMEOUT_MS = 900000;

// The cut points of a video at the given sensitivity, from the cache when this file and
// threshold were analysed before. Failures give an empty list and a line on standard error,
// and nothing is cached. An analysis that reaches its time-out is stopped and raises an error,
// so that it is never taken for a video without scene changes.
QList<double> detect_scene_changes(const QString& filepath, const QString& ffmpeg_path,
                                   const QString& sensitivity = QStringLiteral("medium"),
                                   int timeout_ms = SCENE_TIMEOUT_MS);
