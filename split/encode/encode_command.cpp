#include "split/encode/encode_command.h"

#include "split/encode/encode_args.h"

#include <stdexcept>

QStringList piece_filter_args(const CutSettings& s, const QString& end_time)
{
    QStringList video;
    if (!end_time.isEmpty())
        video << QStringLiteral("trim=end=") + end_time;
    if (s.even_frame_size)
        video << QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2");
    QStringList c;
    if (!s.is_audio) {
        if (!video.isEmpty())
            c << QStringLiteral("-vf") << video.join(QLatin1Char(','));
        c << QStringLiteral("-fps_mode") << QStringLiteral("vfr");
    }
    if (!end_time.isEmpty())
        c << QStringLiteral("-af") << QStringLiteral("atrim=end=") + end_time;
    return c;
}

namespace {

// Lossless sound written again in the source's own codec (a 24-bit PCM stays 24-bit), so that
// nothing is lost.
QStringList lossless_audio_args(const CutSettings& s)
{
    const QString codec = s.source_info ? first_audio_codec(*s.source_info) : QString();
    return {QStringLiteral("-vn"), QStringLiteral("-c:a"), codec.isEmpty() ? QStringLiteral("flac") : codec};
}

}  // namespace

QStringList build_segment_command(const CutSettings& s, CutShape shape, const Segment& seg,
                                  const QString& output_path, bool to_end, SeekMethod method)
{
    const double d = seg.duration();
    QStringList c{s.ffmpeg_path, QStringLiteral("-y")};
    // A bare video stream is sought by guessing from its byte rate, which lands anywhere: it is
    // decoded from its start.
    if (s.source_info && is_elementary_video(*s.source_info))
        method = SeekMethod::output_only;
    // A re-encoded piece seeks a few seconds early on the input and exactly on the output, and
    // starts at zero with its streams as far apart as the source's.
    QString end_time;
    const auto seek = [&](PieceLimit end, bool seek_at_one_ms) {
        SeekRequest r;
        r.source = s.source;
        r.seg = seg;
        r.source_start = s.source_start;
        r.to_end = to_end;
        r.end = end;
        r.seek_at_minimum = seek_at_one_ms;
        r.method = method;
        c << reencode_seek_args(r);
        end_time = piece_end_time(r);
    };
    // The filters of a re-encoded piece: its exact end, and an even frame size, which libx264 and
    // the other encoders need in 4:2:0. Pictures keep their own times: no picture is repeated or
    // dropped to fill a constant frame rate.
    const auto filters = [&] { c << piece_filter_args(s, end_time); };
    switch (shape) {
    case CutShape::manual:
        seek(PieceLimit::stop_time, false);
        filters();
        c << build_encode_args(s.is_audio, s.quality, 0, 0, s.profile);
        break;
    case CutShape::target_size:
        seek(PieceLimit::length, true);
        filters();
        c << build_encode_args(s.is_audio, s.quality, d, s.target_mb, s.profile);
        break;
    case CutShape::stream_copy:
        // Copied pieces are cut together by one run of the segment muxer (split/copy/copy_run.h):
        // separate runs would each seek, and repeat content at the joins.
        throw std::invalid_argument("a stream-copied piece has no command of its own");
    case CutShape::accurate:
        seek(PieceLimit::length, true);
        filters();
        c << (s.lossless_audio ? lossless_audio_args(s)
                               : build_encode_args(s.is_audio, s.quality, 0, 0, s.profile));
        break;
    }
    c << s.output_tags << output_path;
    return c;
}
