#include "split/smart/smart_cut_proof.h"

#include "engine/ffmpeg_run.h"
#include "engine/text_format.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString secs(double t)
{
    return fixed_decimal(t, 6);
}

QList<double> sorted_times(const QList<ListedPacket>& packets, const TimeBase& tb)
{
    QList<double> t;
    for (const ListedPacket& p : packets)
        t.append(tb.seconds(p.pts));
    std::sort(t.begin(), t.end());
    return t;
}

// A keyframe of a file, where it is shown and where it is decoded, in seconds.
struct Keyframe {
    double shown = 0;
    double decoded = 0;
};

// Where a file's pictures lie, on the timeline its own -ss counts from.
struct Timeline {
    QList<double> times;    // every picture, ascending
    QList<Keyframe> keys;   // every keyframe, in decoding order
    double file_start = 0;  // the file's start time: an input -ss counts from it
};

QList<Keyframe> keyframes_of(const QList<ListedPacket>& packets, const TimeBase& tb)
{
    QList<Keyframe> keys;
    for (const ListedPacket& p : packets)
        if (p.key())
            keys.append({tb.seconds(p.pts), tb.seconds(p.dts)});
    return keys;
}

// How far past a keyframe a seek aims, so that rounding never lands on the keyframe before.
constexpr double SEEK_MARGIN = 0.0005;

// A seek of an input: where it aims, and the keyframe it lands on (its showing time).
struct Seek {
    double target = 0;
    double keyframe = 0;
};

// Where a seek that throws nothing away must aim to start decoding at or before the picture shown
// at `picture`; none when only reading from the start does. Such a seek lands on the last keyframe
// at or before its target by the decoding time (MP4) or the showing time (Matroska), so the target
// lies at or after both times of the keyframe chosen and before both times of every keyframe after
// it. Where a new head is joined to a copied middle, the middle's keyframe may be decoded a tick
// after the head's first picture: aiming at that picture would land on the middle's keyframe and
// skip the head, so a keyframe followed that closely is passed over for the one before it.
std::optional<Seek> seek_to(const Timeline& t, double picture)
{
    double next = std::numeric_limits<double>::infinity();  // the earliest time of a later keyframe
    for (qsizetype i = t.keys.size() - 1; i >= 0; --i) {
        const Keyframe& k = t.keys.at(i);
        const double from = std::max(k.shown, k.decoded);
        if (k.shown <= picture + 1e-9 && next - from >= 2 * SEEK_MARGIN)
            return Seek{from + SEEK_MARGIN, k.shown};
        next = std::min({next, k.shown, k.decoded});
    }
    return std::nullopt;
}

// A decoder of many threads sets each of them up and fills them all before it gives its first
// picture, which for the few pictures of most ranges costs more than the decoding. Measured on
// 1080p H.264 with 16 cores, four threads against FFmpeg's own count: 10 pictures in 0.12 s
// against 0.20 s, 60 in 0.24 s against 0.33 s, but 300 in 0.61 s against 0.41 s, so long reads
// keep FFmpeg's count.
constexpr int FEW_PICTURES = 120;
constexpr int FEW_PICTURES_THREADS = 4;

// The input options that read `file` from a keyframe at or before the range's first picture: a
// seek that throws nothing away, since a trim picks the pictures. How far it is read is left to
// the output's picture count: a time limit would count from where the seek lands, which Matroska
// moves a GOP early.
QStringList window_input(const Timeline& t, qsizetype first, qsizetype last, double frame,
                         const QString& file)
{
    const std::optional<Seek> seek = seek_to(t, t.times.at(first));
    const double from = seek ? seek->keyframe : t.file_start;
    const double decoded = (t.times.at(last) - from) / std::max(frame, 1e-3) + 1;
    QStringList args;
    if (decoded <= FEW_PICTURES)
        args << QStringLiteral("-threads") << QString::number(FEW_PICTURES_THREADS);
    if (!seek)
        return args << QStringLiteral("-i") << file;
    return args << QStringLiteral("-noaccurate_seek") << QStringLiteral("-ss")
                << secs(std::max(0.0, seek->target - t.file_start)) << QStringLiteral("-i") << file;
}

std::optional<QString> check_packets(const SmartCutJob& job, const PacketListing& listing,
                                     bool needs_audio, Timeline& piece)
{
    const SmartCutPlan& plan = job.plan;
    const QList<ListedPacket> video = listing.of_stream(0);
    const TimeBase vtb = listing.time_bases.value(0);
    if (video.size() != plan.total_frames())
        return QStringLiteral("画面 %1 帧，应为 %2 帧").arg(video.size()).arg(plan.total_frames());
    for (qsizetype i = 1; i < video.size(); ++i)
        if (video.at(i).dts <= video.at(i - 1).dts)
            return QStringLiteral("时间戳不递增（第 %1 个数据包）").arg(i + 1);
    piece.times = sorted_times(video, vtb);
    piece.keys = keyframes_of(video, vtb);
    const double zero = piece.times.first();
    piece.file_start = zero;
    if (const QList<ListedPacket> sound = listing.of_stream(1); !sound.isEmpty())
        piece.file_start = std::min(zero, listing.time_bases.value(1).seconds(sound.first().pts));
    const double slack = plan.frame_seconds / 2;
    for (qsizetype j = 0; j < plan.middle.size(); ++j) {
        const ListedPacket& src = plan.middle.at(j);
        const ListedPacket& got = video.at(plan.head_frames + j);
        // A keyframe of the middle carries its parameter sets in the stream, so its bytes differ;
        // every other packet is the source's, byte for byte.
        const bool same = src.key() ? got.key() : (got.hash == src.hash && got.size == src.size);
        const double shift = (vtb.seconds(got.pts) - zero) - (job.src.tb.seconds(src.pts) - plan.first_frame);
        if (!same || std::abs(shift) > slack)
            return QStringLiteral("无损部分第 %1 个数据包与源文件不同").arg(j + 1);
    }
    if (!needs_audio)
        return std::nullopt;
    const QList<ListedPacket> audio = listing.of_stream(1);
    if (audio.isEmpty())
        return QStringLiteral("没有声音");
    const TimeBase atb = listing.time_bases.value(1);
    const double gap = atb.seconds(audio.first().pts) - zero;
    if (std::abs(gap) > atb.seconds(audio.first().duration) + 0.001)
        return QStringLiteral("声音与画面起点相差 %1 秒").arg(fixed_decimal(gap, 3));
    return std::nullopt;
}

struct Range {
    qsizetype from = 0, to = 0;  // pictures [from, to) of the piece, in order of showing
};

// Decodes the pictures of each range of the piece beside the source's same pictures and compares
// them, all in one run. Each range reads both files through inputs of its own, each sought to the
// keyframe before the range, so that no range is decoded further than its own pictures (an input
// is read only while the filters ask for its pictures, and a range's trim stops asking at its end).
std::optional<QString> check_pictures(const SmartCutJob& job, const QString& piece_path,
                                      const Timeline& piece, const Timeline& source,
                                      const QList<Range>& ranges, const std::atomic_bool* abort)
{
    const SmartCutPlan& plan = job.plan;
    const double f = plan.frame_seconds;
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-copyts")};
    QString graph, pieces, sources;
    qsizetype expected = 0;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const Range& w = ranges.at(i);
        args << window_input(piece, w.from, w.to - 1, f, piece_path)
             << window_input(source, w.from, w.to - 1, f, job.source);
        graph += QStringLiteral("[%1:v:0]trim=start=%2:end=%3,setpts=PTS-STARTPTS[p%5];"
                                "[%4:v:0]trim=start=%6:end=%7,setpts=PTS-STARTPTS[s%5];")
                     .arg(QString::number(2 * i), secs(picture_bound(piece.times, w.from, f)),
                          secs(picture_bound(piece.times, w.to, f)), QString::number(2 * i + 1),
                          QString::number(i), secs(picture_bound(source.times, w.from, f)),
                          secs(picture_bound(source.times, w.to, f)));
        pieces += QStringLiteral("[p%1]").arg(i);
        sources += QStringLiteral("[s%1]").arg(i);
        expected += w.to - w.from;
    }
    // The ranges follow one another, each side numbered picture by picture, so that every picture
    // of the piece meets the source's picture at the same place, whatever the two time bases.
    const QString join = QStringLiteral("concat=n=%1:v=1:a=0,settb=1/25,setpts=N").arg(ranges.size());
    graph += pieces + join + QStringLiteral("[p];") + sources + join + QStringLiteral("[s];[p][s]psnr=stats_file=-");
    // The run ends with the last picture compared, without reading the inputs to their ends.
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-frames:v")
         << QString::number(expected) << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    const AbortScope scope(abort);
    const RunResult r = run_whole(job.ffmpeg_path, args, Capture::both, -1);
    if (!r.exited() || r.exit_code != 0)
        return QStringLiteral("无法解码检查接缝");
    if (const QString err = r.err.trimmed(); !err.isEmpty())
        return QStringLiteral("解码出错：") + left_chars(err.section(QLatin1Char('\n'), 0, 0), 80);
    const QList<double> psnr = parse_psnr_stats(r.out).mid(0, expected);
    if (psnr.size() != expected)
        return QStringLiteral("接缝处解码出 %1 帧，应为 %2 帧").arg(psnr.size()).arg(expected);
    const qsizetype middle_end = plan.head_frames + plan.middle.size();
    qsizetype k = 0;
    for (const Range& w : ranges) {
        for (qsizetype i = w.from; i < w.to; ++i) {
            const bool copied = i >= plan.head_frames && i < middle_end;
            const double db = psnr.at(k++);
            if (copied ? !std::isinf(db) : db < SMART_MIN_PSNR_DB)
                return QStringLiteral("第 %1 帧画面与源文件不符").arg(i + 1);
        }
    }
    return std::nullopt;
}

// The pictures worth decoding: the first and the last (the source's at the piece's start and just
// before its end), and the first two copied ones, which show that the middle decodes from its
// own keyframe after the new head. Overlapping ranges are merged.
QList<Range> pictures_to_check(const SmartCutPlan& plan)
{
    const qsizetype n = plan.total_frames();
    QList<Range> wanted{{0, 1},
                        {plan.head_frames, std::min<qsizetype>(n, plan.head_frames + 2)},
                        {n - 1, n}};
    QList<Range> out;
    for (const Range& w : wanted) {
        if (!out.isEmpty() && w.from <= out.last().to)
            out.last().to = std::max(out.last().to, w.to);
        else
            out.append(w);
    }
    return out;
}

}  // namespace

QList<double> parse_psnr_stats(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(R"(psnr_avg:(inf|[0-9.]+))"));
    QList<double> out;
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("n:")))
            continue;
        const QRegularExpressionMatch m = re.match(line);
        if (!m.hasMatch())
            continue;
        if (m.capturedView(1) == QLatin1String("inf"))
            out.append(std::numeric_limits<double>::infinity());
        else
            out.append(parse_ascii_double(m.capturedView(1)).value_or(0));
    }
    return out;
}

std::optional<QString> prove_smart_piece(const SmartCutJob& job, const QString& piece_path,
                                         bool needs_audio, const std::atomic_bool* abort)
{
    const QStringList maps{QStringLiteral("0:v:0"), QStringLiteral("0:a:0?")};
    // Both listings pass the packets through the same filter, which writes them out alike.
    const std::optional<PacketListing> listing =
        list_packets(piece_path, job.ffmpeg_path, maps, delimiter_filter(job.src.codec), abort);
    if (!listing || !listing->time_bases.contains(0))
        return QStringLiteral("读不出片段的数据包");
    Timeline piece;
    if (auto why = check_packets(job, *listing, needs_audio, piece))
        return why;

    const SmartCutPlan& plan = job.plan;
    const qsizetype n = plan.total_frames();
    // The source's pictures of the piece, in the piece's order.
    Timeline source;
    for (const double t : sorted_times(job.src.packets, job.src.tb))
        if (t >= plan.first_frame - 1e-9 && source.times.size() < n)
            source.times.append(t);
    source.keys = keyframes_of(job.src.packets, job.src.tb);
    source.file_start = job.source_start;
    return check_pictures(job, piece_path, piece, source, pictures_to_check(plan), abort);
}
