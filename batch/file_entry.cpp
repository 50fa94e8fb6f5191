/*
 * Takes names and extensions from path text alone, without touching the disk, and sorts files into
 * video and audio by extension.
 */
#include "batch/file_entry.h"

QString base_name(const QString& path)
{
    qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    cut = std::max(cut, path.lastIndexOf(QLatin1Char('\\')));
#endif
    // Without a separator cut is -1, so mid(0) returns the whole path.
    return path.mid(cut + 1);
}

QString file_extension(const QString& path)
{
    const QString name = base_name(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot).toLower();
}

bool is_media_file(const QString& path)
{
    const QString ext = file_extension(path);
    return VIDEO_EXT.contains(ext) || AUDIO_EXT.contains(ext);
}

bool is_audio_file(const QString& path)
{
    return AUDIO_EXT.contains(file_extension(path));
}
