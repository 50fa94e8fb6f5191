#include "split/smart/smart_cut_commands.h"

#include "engine/text_format.h"

#include <QThread>

#include <algorithm>

namespace {

QString secs(double t)
{
    return fixed_decimal(std::max(0.0, t), 6);
}

// The -ss of an input: seconds from the start of the source's timeline.
QString input_seek(const SmartCutJob& job, double t)
{
    return secs(t - job.source_start);
}

QString x264_profile(const QString& p)
{
    if (p == QLatin1String("High"))
        return QStringLiteral("high");
    if (p == QLatin1String("Main"))
        return QStringLiteral("main");
    if (p == QLatin1String("Baseline") || p == QLatin1String("Constrained Baseline"))
        return QStringLiteral("baseline");
    if (p == QLatin1String("High 10"))
        return QStringLiteral("high10");
    if (p == QLatin1String("High 4:2:2"))
        return QStringLiteral("high422");
    if (p == QLatin1String("High 4:4:4 Predictive"))
        return QStringLiteral("high444");
    return QString();
}

QString x265_profile(const QString& p)
{
    if (p == QLatin1String("Main"))
        return QStringLiteral("main");
    if (p == QLatin1String("Main 10"))
        return QStringLiteral("main10");
    return QString();
}

// The libvpx quality scale is not x264's: the three levels map onto it.
QString vpx_crf(const QualityPreset& q)
{
    if (q.crf == QLatin1String("18"))
        return QStringLiteral("24");
    if (q.crf == QLatin1String("28"))
        return QStringLiteral("38");
    return QStringLiteral("31");
}

// The threads of an edge's decoder and encoder. Several pieces' edges are cut at once, each a
// second or two of pictures: on a machine of many cores, FFmpeg's own counts (the cores and one
// for the decoder, half as many again for x264) fill a few pictures per thread, set up more than
// they give and contend with one another. Measured with 15 cores, three pieces at once, against
// those counts: 1080p at 30000/1001 fps, 1.40 s → 1.04 s for the three pieces; 1080p with film
// grain at 40 Mbit/s, 3.38 s → 3.14 s for four. Six threads did as well on the first and worse
// on the second; five worse on both.
// An edge's decoder feeds an encoder slower than itself, and a decoder of more threads has decoded
// more pictures past the edge's end by the time the trim sees that end: four do as well (with the
// reference's reads at four too, the grain's four pieces took 2.63–2.73 s against 2.78–2.85 s,
// the 30000/1001 fps three the same).
constexpr int EDGE_ENCODER_THREADS = 8;
constexpr int EDGE_DECODER_THREADS = 4;

QStringList threads_at_most(int threads)
{
    if (QThread::idealThreadCount() <= threads)
        return {};
    return {QStringLiteral("-threads"), QString::number(threads)};
}

// How deep an edge's new pictures are reordered. Never deeper than the source's (see
// SmartCutSource): without B-frames for a source without them, one B-frame deep (no pyramid) for
// one, else the encoders' own two. A tail ends the piece, so nothing after it relies on its depth,
// and a shallow one is quicker: x264 took 0.45 s for 59 pictures of 1080p at 30000/1001 fps with
// the source's three B-frames and pyramid, 0.31 s without B-frames. Without them, though, FFmpeg's
// reader of an H.264 stream in MPEG-TS decodes seven pictures before it trusts that none come
// late, and the join reads the tail so: 0.20 s against 0.09 s for half a second of 1080p at
// 40 Mbit/s. A single B-frame at a time, which the stream's header states, costs x264 about as
// little and spares the join that decoding: the 30000/1001 fps bench file's three pieces took
// 1.11 s against 1.19 s, the grain file's four 2.84 s against 2.92 s (medians of 5 and 6, in
// turns). HEVC is read without such decoding.
int edge_reorder_depth(const SmartCutJob& job, SmartEdge edge)
{
    if (edge == SmartEdge::head)
        return job.src.reorder_depth;
    return job.src.codec.codec == QLatin1String("h264") ? std::min(1, job.src.reorder_depth) : 0;
}

}  // namespace

QString smart_part_ext(const SmartCutJob& job)
{
    return job.src.codec.join == SmartJoin::webm ? QStringLiteral("webm") : QStringLiteral("ts");
}

QStringList smart_encoder_args(const SmartCutJob& job, SmartEdge edge)
{
    const SmartCodec& c = job.src.codec;
    QStringList a{QStringLiteral("-c:v"), c.encoder};
    QString profile;
    // The edges are a second or two: a faster preset keeps the level's quality (the CRF) and costs
    // a few more bytes there.
    const int depth = edge_reorder_depth(job, edge);
    if (c.codec == QLatin1String("h264")) {
        a << QStringLiteral("-crf") << job.quality.crf << QStringLiteral("-preset") << QStringLiteral("veryfast");
        if (depth == 0) {
            a << QStringLiteral("-bf") << QStringLiteral("0");
        } else if (depth == 1) {
            a << QStringLiteral("-b-pyramid") << QStringLiteral("none");
            if (edge == SmartEdge::tail)
                a << QStringLiteral("-bf") << QStringLiteral("1");  // see edge_reorder_depth
        }
        profile = x264_profile(job.src.video.profile);
    } else if (c.codec == QLatin1String("hevc")) {
        QString params = QStringLiteral("log-level=error");
        if (depth == 0)
            params += QStringLiteral(":bframes=0");
        else if (depth == 1)
            params += QStringLiteral(":b-pyramid=0");
        a << QStringLiteral("-crf") << job.quality.crf << QStringLiteral("-preset") << QStringLiteral("veryfast")
          << QStringLiteral("-x265-params") << params;
        profile = x265_profile(job.src.video.profile);
    } else if (c.codec == QLatin1String("vp9")) {
        a << QStringLiteral("-crf") << vpx_crf(job.quality) << QStringLiteral("-b:v") << QStringLiteral("0")
          << QStringLiteral("-deadline") << QStringLiteral("good") << QStringLiteral("-cpu-used")
          << QStringLiteral("4") << QStringLiteral("-row-mt") << QStringLiteral("1");
    } else {
        a << QStringLiteral("-crf") << vpx_crf(job.quality) << QStringLiteral("-b:v") << QStringLiteral("20M")
          << QStringLiteral("-deadline") << QStringLiteral("good") << QStringLiteral("-cpu-used")
          << QStringLiteral("4");
    }
    if (!profile.isEmpty())
        a << QStringLiteral("-profile:v") << profile;
    a << threads_at_most(EDGE_ENCODER_THREADS);
    if (!job.src.video.pixel_format.isEmpty())
        a << QStringLiteral("-pix_fmt") << job.src.video.pixel_format;
    return a;
}

namespace {

QString part_format(const SmartCutJob& job)
{
    return job.src.codec.join == SmartJoin::webm ? QStringLiteral("webm") : QStringLiteral("mpegts");
}

// An input of the source sought to the keyframe at or before `seek_to`; nothing decoded is thrown
// away by the seek: a trim alone picks the pictures, by their own times.
QStringList keyframe_input(const SmartCutJob& job, double seek_to)
{
    return threads_at_most(EDGE_DECODER_THREADS)
           + QStringList{QStringLiteral("-noaccurate_seek"), QStringLiteral("-ss"), input_seek(job, seek_to),
                         QStringLiteral("-i"), job.source};
}

// Input `input`'s pictures in [from, to) re-encoded into `output`.
QStringList encode_output(const SmartCutJob& job, SmartEdge edge, int input, double from, double to,
                          const QString& output)
{
    QStringList c{QStringLiteral("-map"), QString::number(input) + QStringLiteral(":V:0"), QStringLiteral("-vf"),
                  QStringLiteral("trim=start=") + secs(from) + QStringLiteral(":end=") + secs(to)};
    // Every picture keeps its time: none is repeated or dropped to fit a frame rate.
    c << QStringLiteral("-fps_mode") << QStringLiteral("passthrough") << QStringLiteral("-enc_time_base")
      << QStringLiteral("-1");
    c << smart_encoder_args(job, edge);
    c << QStringLiteral("-avoid_negative_ts") << QStringLiteral("disabled") << QStringLiteral("-f")
      << part_format(job) << output;
    return c;
}

// Input `input`'s packets split at the middle's keyframes into files named by `pattern`.
QStringList middle_output(const SmartCutJob& job, int input, const QString& pattern)
{
    const SmartCutPlan& p = job.plan;
    // A hair before each split: the muxer starts a new file at the first keyframe at or after it.
    const double hair = std::min(0.001, p.frame_seconds / 4);
    QStringList times;
    if (smart_middle_index(job) == 1)
        times << secs(p.k1 - hair);
    if (!p.middle_to_end)
        times << secs(p.k2 - hair);
    QStringList c{QStringLiteral("-map"), QString::number(input) + QStringLiteral(":V:0"), QStringLiteral("-c"),
                  QStringLiteral("copy")};
    // With -copyts the stop is a time on the source's timeline; a second past the middle's end
    // lets every packet before it through.
    if (!p.middle_to_end)
        c << QStringLiteral("-to") << secs(p.k2 + 1);
    c << QStringLiteral("-avoid_negative_ts") << QStringLiteral("disabled") << QStringLiteral("-f")
      << QStringLiteral("segment");
    if (!times.isEmpty())
        c << QStringLiteral("-segment_times") << times.join(QLatin1Char(','));
    c << QStringLiteral("-segment_format") << part_format(job) << pattern;
    return c;
}

}  // namespace

int smart_middle_index(const SmartCutJob& job)
{
    return job.src.holds_file_start && job.plan.middle.first().dts == job.src.packets.first().dts ? 0 : 1;
}

QStringList smart_parts_command(const SmartCutJob& job, const QString& head, const QString& middle_pattern,
                                const QString& tail)
{
    const SmartCutPlan& p = job.plan;
    QStringList c{job.ffmpeg_path, QStringLiteral("-y"), QStringLiteral("-copyts")};
    QStringList outputs;
    int input = 0;
    if (p.head_frames > 0) {
        c << keyframe_input(job, p.head_from);
        outputs << encode_output(job, SmartEdge::head, input++, p.head_from, p.head_to, head);
    }
    c << QStringLiteral("-ss") << input_seek(job, p.k1 - 1) << QStringLiteral("-i") << job.source;
    outputs << middle_output(job, input++, middle_pattern);
    if (p.tail_frames > 0) {
        c << keyframe_input(job, p.k2);
        outputs << encode_output(job, SmartEdge::tail, input++, p.tail_from, p.tail_to, tail);
    }
    return c + outputs;
}

QString smart_concat_list(const QStringList& part_names, const QList<double>& durations)
{
    QString text = QStringLiteral("ffconcat version 1.0\n");
    for (qsizetype i = 0; i < part_names.size(); ++i) {
        text += QStringLiteral("file '") + part_names.at(i) + QStringLiteral("'\n");
        if (i + 1 < part_names.size())
            text += QStringLiteral("duration ") + secs(durations.at(i)) + QLatin1Char('\n');
    }
    return text;
}

QStringList smart_join_command(const SmartCutJob& job, const QString& list_path, const QString& output)
{
    QStringList c{job.ffmpeg_path, QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("concat"),
                  QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"), list_path,
                  QStringLiteral("-ss"), input_seek(job, job.plan.first_frame), QStringLiteral("-i"),
                  job.source, QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-map"),
                  QStringLiteral("1:a?"), QStringLiteral("-map"), QStringLiteral("1:s?"),
                  QStringLiteral("-c"), QStringLiteral("copy"),
                  // The sound starts at its first packet inside the piece, not one before it.
                  QStringLiteral("-copypriorss:a"), QStringLiteral("0")};
    // The MPEG-TS parts carry delimiters the source had not; the piece goes without them.
    if (const QString f = delimiter_filter(job.src.codec); !f.isEmpty())
        c << QStringLiteral("-bsf:v") << f;
    if (!job.to_end)
        c << QStringLiteral("-t") << secs(job.end - job.plan.first_frame);
    const QString e = job.ext.toLower();
    if (e == QLatin1String("mp4") || e == QLatin1String("mov") || e == QLatin1String("m4v")) {
        if (job.src.tb.num == 1)
            c << QStringLiteral("-video_track_timescale") << QString::number(job.src.tb.den);
        c << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    }
    c << job.output_tags << output;
    return c;
}
