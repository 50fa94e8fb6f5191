#pragma once
// Where the frames of a file's first sound stream start, as a stream copy of the file sees them
// (its start moved to zero). A copy can only cut a sound stream between two frames; listing them
// lets a cut go to the frame boundary nearest the asked time instead of the next one.

#include <QList>
#include <QString>
#include <optional>

// How long the listing may take: it reads the whole file without decoding, a sound file at
// disk speed.
inline constexpr int SOUND_FRAMES_TIMEOUT_MS = 120000;

// The start of every packet of the first sound stream, ascending; none when FFmpeg could not list
// them or the file has no sound.
std::optional<QList<double>> list_sound_frames(const QString& path, const QString& ffmpeg_path,
                                               int timeout_ms = SOUND_FRAMES_TIMEOUT_MS);
