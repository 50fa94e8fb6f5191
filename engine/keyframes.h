#pragma once
// Keyframe listing: the times at which a stream copy can start cleanly, cached per file for the
// whole run of the program.

#include <QList>
#include <QString>
#include <stdexcept>

// Raised when FFmpeg prints a keyframe time that is not a number; callers fall back to
// re-encoding.
class KeyframeListingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int KEYFRAME_TIMEOUT_MS = 900000;

// Ascending keyframe times rounded to thousandths, without repeats. Throws KeyframeListingError.
QList<double> parse_keyframe_text(const QString& text);

// Empty when there is no engine or FFmpeg could not run; may throw KeyframeListingError.
QList<double> probe_keyframes(const QString& filepath, const QString& ffmpeg_path);
// The same with another time-out for the FFmpeg run (KEYFRAME_TIMEOUT_MS above).
QList<double> probe_keyframes(const QString& filepath, const QString& ffmpeg_path,
                              int timeout_ms);
