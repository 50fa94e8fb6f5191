#pragma once
// One file of the list, and the rules that decide which files a folder contributes.

#include "engine/media_streams.h"

#include <QSet>
#include <QString>

#include <optional>

struct FileEntry {
    QString path;          // exactly as it was added
    double dur = 0.0;      // seconds; 0 until probed
    qint64 size = 0;       // bytes when added; 0 when nothing existed at the path
    bool is_audio = false;
    std::optional<MediaInfo> media;  // the streams its last probe read, when it read them
};

inline const QSet<QString> VIDEO_EXT{
    QStringLiteral(".3gp"), QStringLiteral(".avi"), QStringLiteral(".flv"), QStringLiteral(".m4v"),
    QStringLiteral(".mkv"), QStringLiteral(".mov"), QStringLiteral(".mp4"), QStringLiteral(".mpeg"),
    QStringLiteral(".mpg"), QStringLiteral(".ts"),  QStringLiteral(".webm"), QStringLiteral(".wmv"),
};

inline const QSet<QString> AUDIO_EXT{
    QStringLiteral(".aac"), QStringLiteral(".flac"), QStringLiteral(".m4a"), QStringLiteral(".mp3"),
    QStringLiteral(".ogg"), QStringLiteral(".wav"),  QStringLiteral(".wma"),
};

// The part of a path after its last separator ("/" everywhere, "\" as well on Windows).
QString base_name(const QString& path);

// The extension of the path's base name in lower case, dot included: from the last dot on,
// unless that dot is the name's first character (".mp4" has none; "a." has ".").
// Empty when there is none.
QString file_extension(const QString& path);

// The extension is in VIDEO_EXT or AUDIO_EXT.
bool is_media_file(const QString& path);

// The extension is in AUDIO_EXT.
bool is_audio_file(const QString& path);
