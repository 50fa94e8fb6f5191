#pragma once
// Pieces keep their source's container, named by its extension. FFmpeg picks the container it
// writes by the output's extension, and some extensions name none it can write (".mpv", an MPEG
// video elementary stream, or a file without an extension): such a file cannot be cut at all.

#include <QString>
#include <optional>

// How long the question to FFmpeg may take.
inline constexpr int CONTAINER_QUESTION_TIMEOUT_MS = 30000;

// Splits "a.b.mkv" into "a.b" and "mkv". Leading dots belong to the stem (".mkv" has none).
struct NameParts {
    QString stem;
    QString ext;  // without its dot, in its own letter case; empty when there is none
};
NameParts split_file_name(const QString& file_name);

// Whether FFmpeg can write a file with this extension (without its dot, any letter case). The
// extensions the program accepts are known; for any other FFmpeg is asked once per program run.
bool ffmpeg_writes_extension(const QString& ext, const QString& ffmpeg_path,
                             int timeout_ms = CONTAINER_QUESTION_TIMEOUT_MS);

// The reason a source's pieces cannot be written, for its "跳过" line; none when they can.
std::optional<QString> unwritable_container_reason(const QString& filepath, const QString& ffmpeg_path);
