#pragma once
// Finding the FFmpeg executable once at start-up, and its self-check.

#include <QString>

// The folder that holds the program's own executable (never the working directory).
QString get_app_dir();

// The engine path, or an empty text when none was found. Looks beside the program first
// (ffmpeg/bin, ffmpeg/, the program folder itself), then on the search path.
QString get_ffmpeg_path();
// The same lookup with the program folder given, so tests can lay out candidates.
QString get_ffmpeg_path_in(const QString& app_dir);

struct EngineHealth {
    bool healthy = false;
    QString message;  // the engine's version line, or why it cannot be used
};

inline constexpr int FFMPEG_HEALTH_TIMEOUT_MS = 25000;
// How long the search-path lookup ("where ffmpeg" on Windows) may take, start to end.
inline constexpr int WHERE_LOOKUP_TIMEOUT_MS = 5000;

EngineHealth ffmpeg_health(const QString& ffmpeg_path, int timeout_ms = FFMPEG_HEALTH_TIMEOUT_MS);
