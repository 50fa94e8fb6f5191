#include "split/smart/smart_cut_pictures.h"

#include "engine/text_format.h"
#include "split/smart/smart_cut_proof.h"

#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString secs(double t)
{
    return fixed_decimal(t, 6);
}

// How far past a keyframe a seek aims, so that rounding never lands on the keyframe before; also
// how far a time must lie from a picture or keyframe to be sure on which side of it it falls.
constexpr double SEEK_MARGIN = 0.0005;

// Every picture of a compared run numbered in turn, on one time base for both sides.
const QString PICTURE_NUMBERS = QStringLiteral("settb=1/25,setpts=N");

// A seek of an input: where it aims, and the keyframe it lands on.
struct Seek {
    double target = 0;
    Keyframe keyframe;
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
            return Seek{from + SEEK_MARGIN, k};
        next = std::min({next, k.shown, k.decoded});
    }
    return std::nullopt;
}

// The packet a seek to `target` lands on by the same rule, sure of it only where the target lies
// clear of every keyframe's two times; none where it is not sure.
std::optional<qsizetype> lands_on(const Timeline& t, double target)
{
    for (qsizetype i = t.keys.size() - 1; i >= 0; --i) {
        const Keyframe& k = t.keys.at(i);
        if (std::max(k.shown, k.decoded) + SEEK_MARGIN <= target)
            return k.packet;
        if (std::min(k.shown, k.decoded) < target + SEEK_MARGIN)
            return std::nullopt;
    }
    return std::nullopt;
}

// A decoder of many threads sets each of them up and fills them all before it gives its first
// picture, which for the few pictures of most ranges costs more than the decoding; on a machine
// of many cores FFmpeg's own count is its cores and one, up to 16. Measured with 16 (load about
// 10), eight threads against FFmpeg's count on 1080p H.264: 2 pictures in 0.15 s against 0.21 s,
// 62 in 0.28 s against 0.31 s; at 40 Mbit/s with film grain 12 in 0.22 s against 0.35 s and 50
// in 0.38 s against 0.54 s. Four threads were quicker on the light pictures but slower on the
// grain. Long reads keep FFmpeg's count (300 light pictures took 0.41 s either way).
// The reference's reads run beside the piece's parts and have time to spare: with half as many
// threads they take less from the parts' encoders (1080p with film grain at 40 Mbit/s, four pieces
// at once, together with the parts' decoders at four: 2.78–2.85 s → 2.63–2.73 s for the four).
constexpr int FEW_PICTURES = 120;
constexpr int PROOF_READ_THREADS = 8;
constexpr int REFERENCE_READ_THREADS = 4;

QStringList decoder_threads(const Timeline& t, const Range& w, double frame, const std::optional<Seek>& seek,
                            int threads)
{
    const double from = seek ? seek->keyframe.shown : t.file_start;
    const double decoded = (t.times.at(w.to - 1) - from) / std::max(frame, 1e-3) + 1;
    if (decoded > FEW_PICTURES || QThread::idealThreadCount() + 1 <= threads)
        return {};
    return {QStringLiteral("-threads"), QString::number(threads)};
}

// The input options that read `file` sought to `seek` (relative to the file's start): a seek that
// throws nothing away, since a trim picks the pictures. How far it is read is left to the output's
// picture count: a time limit would count from where the seek lands, which Matroska moves a GOP
// early.
QStringList sought_input(const std::optional<double>& seek, const QString& file)
{
    if (!seek)
        return {QStringLiteral("-i"), file};
    return {QStringLiteral("-noaccurate_seek"), QStringLiteral("-ss"), secs(*seek), QStringLiteral("-i"), file};
}

// Whether a trim bound keeps the same pictures of `times` as one between pictures i − 1 and i.
bool bound_between(const QList<double>& times, qsizetype i, double bound)
{
    return (i == 0 || times.at(i - 1) + SEEK_MARGIN <= bound)
           && (i >= times.size() || bound <= times.at(i) - SEEK_MARGIN);
}

}  // namespace

QList<double> sorted_times(const QList<ListedPacket>& packets, const TimeBase& tb)
{
    QList<double> t;
    for (const ListedPacket& p : packets)
        t.append(tb.seconds(p.pts));
    std::sort(t.begin(), t.end());
    return t;
}

QList<Keyframe> keyframes_of(const QList<ListedPacket>& packets, const TimeBase& tb)
{
    QList<Keyframe> keys;
    for (qsizetype i = 0; i < packets.size(); ++i)
        if (packets.at(i).key())
            keys.append({tb.seconds(packets.at(i).pts), tb.seconds(packets.at(i).dts), i});
    return keys;
}

QList<Range> pictures_to_check(const SmartCutPlan& plan)
{
    const qsizetype n = plan.total_frames();
    const QList<Range> wanted{{0, 1},
                              {plan.head_frames, std::min<qsizetype>(n, plan.head_frames + 2)},
                              {n - 1, n}};
    QList<Range> out;  // overlapping ranges merged
    for (const Range& w : wanted) {
        if (!out.isEmpty() && w.from <= out.last().to)
            out.last().to = std::max(out.last().to, w.to);
        else
            out.append(w);
    }
    return out;
}

QList<RangeRead> reads_of(const Timeline& t, const QList<Range>& ranges, double frame, const QString& file,
                          ReadUse use)
{
    const int threads = use == ReadUse::reference ? REFERENCE_READ_THREADS : PROOF_READ_THREADS;
    QList<RangeRead> reads;
    for (const Range& w : ranges) {
        const std::optional<Seek> seek = seek_to(t, t.times.at(w.from));
        RangeRead r;
        if (seek)
            r.seek = std::max(0.0, seek->target - t.file_start);
        r.input = decoder_threads(t, w, frame, seek, threads) + sought_input(r.seek, file);
        r.from = picture_bound(t.times, w.from, frame);
        r.to = picture_bound(t.times, w.to, frame);
        reads.append(r);
    }
    return reads;
}

Timeline foreseen_piece(const SmartCutJob& job, const Timeline& source)
{
    // Both joins start the piece's first picture and the file at zero, the copied pictures at the
    // source's times after it, and each part with a keyframe.
    const SmartCutPlan& plan = job.plan;
    Timeline t;
    for (const double s : source.times)
        t.times.append(s - plan.first_frame);
    if (plan.head_frames > 0)
        t.keys.append({0, 0, 0});
    for (const ListedPacket& p : plan.middle) {
        if (p.key()) {
            const double at = job.src.tb.seconds(p.pts) - plan.first_frame;
            t.keys.append({at, at, 0});
        }
    }
    if (plan.tail_frames > 0 && t.times.size() >= plan.tail_frames) {
        const double at = t.times.at(t.times.size() - plan.tail_frames);
        t.keys.append({at, at, 0});
    }
    return t;
}

QList<RangeRead> foreseen_reads(const Timeline& piece, const QList<Range>& ranges, double frame,
                                const QString& file)
{
    // A range from the first picture reads the piece from its start; any other aims a quarter of a
    // picture past its first picture, which lands on the last keyframe at or before it (for the
    // last picture, on the piece's last keyframe) even where the piece's times are rounded to the
    // millisecond.
    QList<RangeRead> reads;
    for (const Range& w : ranges) {
        RangeRead r;
        if (w.from > 0)
            r.seek = piece.times.at(w.from) + frame / 4;
        const std::optional<Seek> lands = w.from > 0 ? seek_to(piece, piece.times.at(w.from)) : std::nullopt;
        r.input = decoder_threads(piece, w, frame, lands, PROOF_READ_THREADS) + sought_input(r.seek, file);
        r.from = picture_bound(piece.times, w.from, frame);
        r.to = picture_bound(piece.times, w.to, frame);
        reads.append(r);
    }
    return reads;
}

bool reads_agree(const Timeline& piece, const QList<RangeRead>& reads, const QList<Range>& ranges)
{
    if (piece.keys.isEmpty())
        return false;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const Range& w = ranges.at(i);
        const RangeRead& r = reads.at(i);
        // The packet decoding starts from, as the piece's own listing would have it.
        const std::optional<Seek> wanted = seek_to(piece, piece.times.at(w.from));
        const qsizetype from = wanted ? wanted->keyframe.packet : 0;
        const std::optional<qsizetype> got =
            r.seek ? lands_on(piece, *r.seek + piece.file_start) : std::optional<qsizetype>(0);
        if (got != from || !bound_between(piece.times, w.from, r.from) || !bound_between(piece.times, w.to, r.to))
            return false;
    }
    return true;
}

namespace {

// Each range's reads of one file (inputs 0, 1, …) as trimmed chains named `name`0, `name`1, …,
// joined one after another into [`name`], each picture numbered; and the pictures they give in
// all. Each range reads its file through an input of its own, sought to the keyframe
// before the range, so that no range is decoded further than its own pictures (an input is read
// only while the filters ask for its pictures, and a range's trim stops asking at its end).
struct Chains {
    QStringList inputs;
    QString graph;
    qsizetype pictures = 0;
};

Chains numbered_chains(const QList<RangeRead>& reads, const QList<Range>& ranges, const QString& name)
{
    Chains c;
    QString joined;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const RangeRead& r = reads.at(i);
        c.inputs << r.input;
        c.graph += QStringLiteral("[%1:v:0]trim=start=%2:end=%3,setpts=PTS-STARTPTS[%4%5];")
                       .arg(QString::number(i), secs(r.from), secs(r.to), name, QString::number(i));
        joined += QStringLiteral("[%1%2]").arg(name, QString::number(i));
        c.pictures += ranges.at(i).to - ranges.at(i).from;
    }
    // The ranges follow one another, numbered picture by picture, so that every picture of the
    // piece meets the source's picture at the same place, whatever the two time bases.
    c.graph += joined + QStringLiteral("concat=n=%1:v=1:a=0,").arg(ranges.size()) + PICTURE_NUMBERS
               + QStringLiteral("[") + name + QStringLiteral("]");
    return c;
}

}  // namespace

QStringList reference_args(const QList<RangeRead>& source, const QList<Range>& ranges, const QString& reference)
{
    const Chains s = numbered_chains(source, ranges, QStringLiteral("s"));
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-copyts")};
    // The pictures as decoded, unchanged: raw, in a container that keeps their numbers.
    args << s.inputs << QStringLiteral("-filter_complex") << s.graph << QStringLiteral("-map")
         << QStringLiteral("[s]") << QStringLiteral("-frames:v") << QString::number(s.pictures)
         << QStringLiteral("-c:v") << QStringLiteral("rawvideo") << QStringLiteral("-f") << QStringLiteral("nut")
         << reference;
    return args;
}

QStringList comparison_args(const QList<RangeRead>& piece, const QString& reference, const QList<Range>& ranges)
{
    const Chains p = numbered_chains(piece, ranges, QStringLiteral("p"));
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-copyts")};
    args << p.inputs << QStringLiteral("-i") << reference;
    const QString graph = p.graph + QStringLiteral(";[%1:v:0]").arg(ranges.size()) + PICTURE_NUMBERS
                          + QStringLiteral("[s];[p][s]psnr=stats_file=-");
    // The run's pictures end with the last one compared, without reading the inputs to their ends.
    // The sound FFmpeg picks for this output (the piece's, from its first input) is decoded
    // alongside while the pictures are, and an error in it is reported too.
    args << QStringLiteral("-filter_complex") << graph << QStringLiteral("-frames:v") << QString::number(p.pictures)
         << QStringLiteral("-f") << QStringLiteral("null") << QStringLiteral("-");
    return args;
}

std::optional<QString> run_failure(const RunResult& r)
{
    if (!r.exited() || r.exit_code != 0)
        return QStringLiteral("无法解码检查接缝");
    if (const QString err = r.err.trimmed(); !err.isEmpty())
        return QStringLiteral("解码出错：") + left_chars(err.section(QLatin1Char('\n'), 0, 0), 80);
    return std::nullopt;
}

std::optional<QString> judge_pictures(const SmartCutPlan& plan, const QList<Range>& ranges, const RunResult& r)
{
    if (auto why = run_failure(r))
        return why;
    qsizetype expected = 0;
    for (const Range& w : ranges)
        expected += w.to - w.from;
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
