/*
 * Settles which streams a stream copy leaves behind and writes the matching FFmpeg options. The
 * first function judges each source stream by its kind and the target extension; the second maps
 * the whole input, then takes away the indexes held in the settings' copy_left_out.
 */
#include "split/copy/copy_streams.h"

QList<MediaStream> copy_left_out_streams(const MediaInfo& info, const QString& ext)
{
    const QString e = ext.toLower();
    QList<MediaStream> out;
    for (const MediaStream& st : info.streams) {
        bool keep = true;
        switch (st.kind) {
        case StreamKind::video:
        case StreamKind::audio:
        case StreamKind::subtitle:
            break;
        case StreamKind::data:
            // With "mp4" even a tmcd track is left out.
            keep = e == QLatin1String("mov") && st.tag == QLatin1String("tmcd");
            break;
        case StreamKind::attachment:
            keep = e == QLatin1String("mkv");
            break;
        case StreamKind::unknown:
            keep = false;
            break;
        }
        if (!keep)
            out.append(st);
    }
    return out;
}

QStringList copy_stream_args(const CutSettings& s)
{
    QStringList c{QStringLiteral("-map"), QStringLiteral("0")};
    // A negative map only removes what is already mapped, so these must follow "-map 0"; index 3
    // gives "-map -0:3".
    for (const int index : s.copy_left_out)
        c << QStringLiteral("-map") << QStringLiteral("-0:") + QString::number(index);
    if (s.is_audio)
        c << QStringLiteral("-vn") << QStringLiteral("-c:a") << QStringLiteral("copy");
    else
        c << QStringLiteral("-c") << QStringLiteral("copy");
    return c;
}
