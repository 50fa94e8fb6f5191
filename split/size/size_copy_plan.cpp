/*
 * Works out which streams a copy carries, lists their packets with FFmpeg and groups the sizes
 * into stretches that begin at keyframes, from which a plan of pieces under a byte cap is made. A
 * stream is known here by its position among the mapped ones, which is also how the listing
 * numbers it, so the map order must stay the same from the arguments to the reader. Sample tables
 * are tried before the full listing, and a failure comes back as an empty optional instead of a
 * partial result. The last two functions word the outcome for the log.
 */
#include "split/size/size_copy_plan.h"

#include "engine/ffmpeg_run.h"
#include "engine/text_format.h"
#include "engine/time_size_text.h"
#include "split/output_container.h"
#include "split/copy/copy_streams.h"
#include "split/size/size_units_from_index.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

namespace {

// FFmpeg's "no timestamp" value, which the listing prints as a plain number, so it has to be
// recognised before any arithmetic on it.
constexpr qint64 NO_TIMESTAMP = std::numeric_limits<qint64>::min();

// Surrounding blanks are allowed because the listing pads its columns, but the rest must be a
// number in full: " 512" gives 512, "12x" or an empty field gives none.
std::optional<qint64> whole(QStringView text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

}  // namespace

std::optional<SizeListingStreams> size_listing_streams(const MediaInfo& info, const QString& ext,
                                                       bool is_audio)
{
    // Left-out streams are matched by their index in the file, not by their place in a list.
    const QList<MediaStream> left_out = copy_left_out_streams(info, ext);
    SizeListingStreams out;
    for (const MediaStream& st : info.streams) {
        const bool dropped = std::any_of(left_out.begin(), left_out.end(),
                                         [&](const MediaStream& l) { return l.index == st.index; });
        // A sound file's copy leaves every picture out ("-vn").
        if (dropped || (is_audio && st.kind == StreamKind::video))
            continue;
        // The segment muxer splits at the first moving picture, else at the first sound.
        const bool picture = st.kind == StreamKind::video && !st.attached_picture;
        // Must run before the map is appended, since the current size is the position this stream
        // is about to take. With file stream 0 dropped and the picture at index 1, maps holds
        // "0:1" and reference is 0, not 1.
        if (out.reference < 0 && (is_audio ? st.kind == StreamKind::audio : picture))
            out.reference = static_cast<int>(out.maps.size());
        out.maps << QStringLiteral("0:") + QString::number(st.index);
    }
    // Without a reference stream there is nothing to split at, even when other streams were
    // mapped.
    if (out.reference < 0)
        return std::nullopt;
    return out;
}

QStringList size_listing_args(const QString& path, const SizeListingStreams& streams,
                              double first_seconds)
{
    // The cutting run's input options and timestamp handling, so that every time means the same.
    QStringList args{QStringLiteral("-v"),     QStringLiteral("error"),   QStringLiteral("-nostats"),
                     QStringLiteral("-fflags"), QStringLiteral("+genpts"), QStringLiteral("-i"),
                     path};
    // The order of the "-map" options sets the output stream numbers, and so the numbers the
    // reader compares with the reference.
    for (const QString& m : streams.maps)
        args << QStringLiteral("-map") << m;
    // Keeps FFmpeg from moving all timestamps when some are negative.
    args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-avoid_negative_ts")
         << QStringLiteral("disabled");
    // Zero or less means the whole source; 3 becomes "-t 3.000".
    if (first_seconds > 0)
        args << QStringLiteral("-t") << QString::number(first_seconds, 'f', 3);
    args << QStringLiteral("-f") << QStringLiteral("framecrc") << QStringLiteral("pipe:2");
    return args;
}

// Takes a time base line or a packet line and ignores other text. A time base has to arrive before
// the packets of its stream. An unreadable line sets ok_ to false for good, while later lines are
// still read.
void SizeUnitReader::read(const QString& raw)
{
    const QStringView line = QStringView(raw).trimmed();
    if (line.startsWith(QLatin1String("#tb "))) {
        // "#tb 0: 1/30000"
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // In "#tb 0: 1/30000" the colon is at 5 and the slash at 8, so the three parts are "0", "
        // 1" and "30000".
        const qsizetype slash = line.indexOf(QLatin1Char('/'), colon);
        const auto stream = colon > 4 ? whole(line.mid(4, colon - 4)) : std::nullopt;
        const auto num = slash > colon ? whole(line.mid(colon + 1, slash - colon - 1)) : std::nullopt;
        const auto den = slash > colon ? whole(line.mid(slash + 1)) : std::nullopt;
        // The denominator divides every timestamp of the stream later, so zero must not get into
        // the map.
        if (!stream || !num || !den || *num <= 0 || *den <= 0)
            ok_ = false;
        else
            time_bases_.insert(static_cast<int>(*stream), {*num, *den});
        return;
    }
    if (line.isEmpty() || !line.at(0).isDigit())
        return;
    // "stream, dts, pts, duration, size, hash[, F=0x..]"
    const QList<QStringView> f = line.split(QLatin1Char(','));
    // Each field is read only if the one before it was, so a value in size proves that stream, dts
    // and pts are set too.
    const auto stream = f.size() >= 6 ? whole(f.at(0)) : std::nullopt;
    const auto dts = stream ? whole(f.at(1)) : std::nullopt;
    const auto pts = dts ? whole(f.at(2)) : std::nullopt;
    const auto size = pts ? whole(f.at(4)) : std::nullopt;
    if (!size || !time_bases_.contains(static_cast<int>(*stream))) {
        ok_ = false;
        return;
    }
    bool key = true;  // the listing leaves out the plain keyframe flag
    // Flags are hexadecimal and bit 0 marks a keyframe: "F=0x0" clears key, "F=0x5" keeps it.
    // Other trailing fields are passed over.
    for (qsizetype i = 6; i < f.size(); ++i) {
        if (const QStringView field = f.at(i).trimmed(); field.startsWith(QLatin1String("F=0x")))
            key = field.mid(4).toUInt(nullptr, 16) & 1u;
    }
    const auto [num, den] = time_bases_.value(static_cast<int>(*stream));
    // Presentation time is preferred and decoding time stands in for it. With time base 1/30000, a
    // pts of 45000 becomes 1.5 seconds. A packet with neither still has its bytes counted.
    const qint64 ts = *pts != NO_TIMESTAMP ? *pts : *dts;
    // A keyframe without a time cannot start a stretch.
    add(static_cast<int>(*stream), static_cast<double>(ts) * num / den, key && ts != NO_TIMESTAMP,
        *size);
}

void SizeUnitReader::add(int stream, double seconds, bool key, qint64 size)
{
    // The segment muxer opens a piece at a keyframe of its reference stream; every packet that
    // reaches it before the next one belongs to the piece.
    if (stream == reference_ && key)
        units_.append(SizeUnit{seconds, 0, 0});
    if (units_.isEmpty())  // packets before the first keyframe go into the first piece
        units_.append(SizeUnit{0, 0, 0});
    // Bytes of every mapped stream count here, not just those of the reference, because a piece on
    // disk holds them all.
    units_.last().bytes += size;
    units_.last().packets += 1;
}

std::optional<QList<SizeUnit>> size_units_from_listing(const QString& path, const QString& ffmpeg_path,
                                                       const SizeListingStreams& streams,
                                                       const std::atomic_bool* stop)
{
    SizeUnitReader reader(streams.reference);
    const RunResult r = run_streamed(ffmpeg_path, size_listing_args(path, streams),
                                     [&](const QString& line) { reader.read(line); }, stop);
    // A listing that broke off has sizes for only part of the source, so the stretches read so far
    // are dropped.
    if (!r.exited() || r.exit_code != 0 || !reader.ok())
        return std::nullopt;
    return reader.units();
}

SizeCopyPlanning plan_size_copy(const QString& path, const QString& ffmpeg_path,
                                const MediaInfo& info, bool is_audio, double duration, int cap_mb,
                                const std::atomic_bool* stop, bool reencode_big)
{
    SizeCopyPlanning out;
    const QString ext = split_file_name(QFileInfo(path).fileName()).ext;
    const std::optional<SizeListingStreams> streams = size_listing_streams(info, ext, is_audio);
    // Returns with plan unset, which callers can tell from a plan that is set but holds no pieces.
    if (!streams || ffmpeg_path.isEmpty())
        return out;
    std::optional<QList<SizeUnit>> units;
    if (has_mp4_sample_tables(ext))
        units = size_units_from_mp4_index(path, ffmpeg_path, *streams, duration, stop);
    // A stop also leaves units unset; without this check it would look like unusable tables and
    // start a pass over the whole file.
    const bool stopped = stop && stop->load();
    if (!units && !stopped)
        units = size_units_from_listing(path, ffmpeg_path, *streams, stop);
    if (!units)
        return out;
    out.units = *units;
    const qint64 cap = static_cast<qint64>(cap_mb) * BYTES_PER_MB;
    out.plan = plan_by_size(out.units, duration, cap, estimated_overhead());
    // Only the list of pieces is replaced; the other fields stay as the lossless attempt left
    // them. Sound files never take this path.
    if (reencode_big && out.plan->plan.isEmpty() && !is_audio)
        out.plan->plan = plan_by_size_reencoding_big(out.units, duration, cap, estimated_overhead()).plan;
    return out;
}

QString size_copy_impossible_text(const SizePlan& plan, bool is_audio, int cap_mb)
{
    // Rounds up, so that the advised setting is large enough: 5242881 bytes, one more than 5 MB,
    // gives 6.
    const qint64 smallest_mb = (plan.smallest_cap + BYTES_PER_MB - 1) / BYTES_PER_MB;
    const QString what = is_audio ? QStringLiteral("一个数据包") : QStringLiteral("一个关键帧间隔");
    return QStringLiteral("快速模式按大小无损切割做不到：从 ") + format_time(plan.too_big_at.value_or(0))
           + QStringLiteral(" 起的") + what + QStringLiteral("单独就超过每段 ")
           + QString::number(cap_mb) + QStringLiteral("MB；每段大小至少要设为 ")
           + QString::number(smallest_mb) + QStringLiteral("MB，或取消「快速模式」改为重新压缩");
}

QStringList size_big_interval_notes(const SegmentPlan& plan, int cap_mb)
{
    QStringList out;
    // The index moves inside the body, by one past a copied piece or by a whole run of re-encoded
    // ones. With pieces 3 to 5 marked body_re, last becomes 5, the note counts 3 pieces and the
    // scan goes on at 6.
    for (qsizetype i = 0; i < plan.size();) {
        if (plan.at(i).label != SegmentLabel::body_re) {
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < plan.size() && plan.at(last + 1).label == SegmentLabel::body_re)
            ++last;
        out << QStringLiteral("从 ") + format_time(plan.at(i).start)
                   + QStringLiteral(" 起的一个关键帧间隔单独就超过每段 ") + QString::number(cap_mb)
                   + QStringLiteral("MB：智能剪切只把这一段（") + fixed_decimal(plan.at(i).start, 3)
                   + QStringLiteral(" - ") + fixed_decimal(plan.at(last).end, 3)
                   + QStringLiteral(" 秒）按目标大小重编码成 ") + QString::number(last - i + 1)
                   + QStringLiteral(" 段，其余无损切开");
        i = last + 1;
    }
    return out;
}
