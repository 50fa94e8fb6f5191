#include "split/smart/smart_cut_proof.h"

#include "engine/ffmpeg_run.h"
#include "engine/text_format.h"
#include "split/smart/smart_cut_pictures.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

namespace {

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

// The source's pictures of the piece, in the piece's order, and its keyframes.
Timeline source_timeline(const SmartCutJob& job)
{
    const SmartCutPlan& plan = job.plan;
    Timeline source;
    for (const double t : sorted_times(job.src.packets, job.src.tb))
        if (t >= plan.first_frame - 1e-9 && source.times.size() < plan.total_frames())
            source.times.append(t);
    source.keys = keyframes_of(job.src.packets, job.src.tb);
    source.file_start = job.source_start;
    return source;
}

// Both listings pass the packets through the same filter, which writes them out alike.
const QStringList PIECE_STREAMS{QStringLiteral("0:v:0"), QStringLiteral("0:a:0?")};

std::optional<QString> compare_pictures(const SmartCutJob& job, const QList<RangeRead>& piece,
                                        const QString& reference, const QList<Range>& ranges,
                                        const std::atomic_bool* abort)
{
    const AbortScope scope(abort);
    return judge_pictures(job.plan, ranges,
                          run_whole(job.ffmpeg_path, comparison_args(piece, reference, ranges), Capture::both, -1));
}

// The proof in two runs: the piece's packets listed, then its pictures read where the listing
// shows them to be.
std::optional<QString> prove_listed(const SmartCutJob& job, const QString& piece_path, bool needs_audio,
                                    const QString& reference, const QList<Range>& ranges,
                                    const std::atomic_bool* abort)
{
    const std::optional<PacketListing> listing =
        list_packets(piece_path, job.ffmpeg_path, PIECE_STREAMS, delimiter_filter(job.src.codec), abort);
    if (!listing || !listing->time_bases.contains(0))
        return QStringLiteral("读不出片段的数据包");
    Timeline piece;
    if (auto why = check_packets(job, *listing, needs_audio, piece))
        return why;
    return compare_pictures(job, reads_of(piece, ranges, job.plan.frame_seconds, piece_path), reference, ranges,
                            abort);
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

std::optional<QString> make_smart_reference(const SmartCutJob& job, const QString& reference,
                                            const std::atomic_bool* abort)
{
    const QList<Range> ranges = pictures_to_check(job.plan);
    const QList<RangeRead> reads = reads_of(source_timeline(job), ranges, job.plan.frame_seconds, job.source,
                                            ReadUse::reference);
    const AbortScope scope(abort);
    return run_failure(run_whole(job.ffmpeg_path, reference_args(reads, ranges, reference), Capture::both, -1));
}

std::optional<QString> prove_smart_piece(const SmartCutJob& job, const QString& piece_path,
                                         const QString& reference, bool needs_audio,
                                         const std::atomic_bool* abort)
{
    const double frame = job.plan.frame_seconds;
    const QList<Range> ranges = pictures_to_check(job.plan);
    const Timeline source = source_timeline(job);
    if (source.times.size() != job.plan.total_frames())
        return prove_listed(job, piece_path, needs_audio, reference, ranges, abort);

    // Two runs side by side mostly do: the piece's packets are listed while its pictures are read
    // where its plan puts them. The packets are then checked as in two runs one after the other,
    // and the pictures' verdict counts only where the listing shows that they were read exactly as
    // reads made from it would read them; otherwise such reads decide.
    const QList<RangeRead> foreseen = foreseen_reads(foreseen_piece(job, source), ranges, frame, piece_path);
    std::future<std::optional<PacketListing>> listed = std::async(std::launch::async, [&] {
        return list_packets(piece_path, job.ffmpeg_path, PIECE_STREAMS, delimiter_filter(job.src.codec), abort);
    });
    RunResult r;
    {
        const AbortScope scope(abort);
        r = run_whole(job.ffmpeg_path, comparison_args(foreseen, reference, ranges), Capture::both, -1);
    }
    const std::optional<PacketListing> listing = listed.get();
    if ((abort && abort->load()) || !listing || !listing->time_bases.contains(0))
        return QStringLiteral("读不出片段的数据包");
    Timeline piece;
    if (auto why = check_packets(job, *listing, needs_audio, piece))
        return why;
    if (reads_agree(piece, foreseen, ranges))
        return judge_pictures(job.plan, ranges, r);
    return compare_pictures(job, reads_of(piece, ranges, frame, piece_path), reference, ranges, abort);
}
