#include "engine/probe.h"

#include "engine/duration_plausibility.h"
#include "engine/ffmpeg_run.h"
#include "engine/text_format.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <charconv>
#include <limits>

namespace {

// hours × 3600 + minutes × 60 + seconds from the three captured groups of a time match.
std::optional<double> clock_seconds(const QRegularExpressionMatch& m)
{
    const auto h = parse_ascii_double(m.capturedView(1));
    const auto min = parse_ascii_double(m.capturedView(2));
    const auto s = parse_ascii_double(m.capturedView(3));
    if (!h || !min || !s)
        return std::nullopt;
    return *h * 3600.0 + *min * 60.0 + *s;
}

std::optional<qint64> parse_whole_number(QStringView digits)
{
    const QByteArray text = digits.toLatin1();
    qint64 value = 0;
    const auto res = std::from_chars(text.constData(), text.constData() + text.size(), value);
    if (res.ec != std::errc() || res.ptr != text.constData() + text.size())
        return std::nullopt;
    return value;
}

// A run that never started or was stopped at its time-out has nothing worth reading. A run that
// ended in any other way (whatever its exit code) is read for what it printed.
bool printed_something_readable(const RunResult& r)
{
    return r.end != RunEnd::failed_to_start && r.end != RunEnd::timed_out
           && r.end != RunEnd::aborted;
}

}  // namespace

ProbeData parse_probe_text(const QString& text)
{
    static const QRegularExpression duration_re(
        QStringLiteral(R"(Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?))"));
    static const QRegularExpression bitrate_re(QStringLiteral(R"(bitrate:\s*(\d+)\s*kb/s)"));

    ProbeData data;
    const QRegularExpressionMatch d = duration_re.match(text);
    if (d.hasMatch())
        data.duration = clock_seconds(d);
    const QRegularExpressionMatch b = bitrate_re.match(text);
    if (b.hasMatch()) {
        // A number too large for the bitrate type is no bitrate FFmpeg could mean.
        const auto kbps = parse_whole_number(b.capturedView(1));
        if (kbps && *kbps <= std::numeric_limits<qint64>::max() / 1000)
            data.bitrate = *kbps * 1000;
    }
    // The same text lists the streams: reading them here spares the cutting a run of its own.
    if (MediaInfo info = parse_media_info(text); !info.streams.isEmpty())
        data.media = std::move(info);
    return data;
}

std::optional<ProbeData> probe_media(const QString& filepath, const QString& ffmpeg_path,
                                     int timeout_ms)
{
    if (ffmpeg_path.isEmpty())
        return std::nullopt;
    const RunResult r =
        run_whole(ffmpeg_path, {QStringLiteral("-i"), filepath}, Capture::both, timeout_ms);
    if (!printed_something_readable(r))
        return std::nullopt;
    const QString& text = r.err.isEmpty() ? r.out : r.err;
    if (text.isEmpty())
        return std::nullopt;
    return parse_probe_text(text);
}

double parse_duration(const std::optional<ProbeData>& probe_data)
{
    if (!probe_data || !probe_data->duration)
        return 0.0;
    return *probe_data->duration;
}

double parse_packet_count_text(const QString& text)
{
    static const QRegularExpression time_re(QStringLiteral(R"(time=(\d+):(\d+):(\d+\.\d+))"));
    std::optional<double> last;
    QRegularExpressionMatchIterator it = time_re.globalMatch(text);
    while (it.hasNext())
        last = clock_seconds(it.next());
    return last.value_or(0.0);
}

double measure_duration_by_packets(const QString& filepath, const QString& ffmpeg_path,
                                   int timeout_ms)
{
    if (ffmpeg_path.isEmpty())
        return 0.0;
    const QStringList args{QStringLiteral("-v"),   QStringLiteral("info"), QStringLiteral("-i"),
                           filepath,               QStringLiteral("-map"), QStringLiteral("0"),
                           QStringLiteral("-c"),   QStringLiteral("copy"), QStringLiteral("-f"),
                           QStringLiteral("null"), QStringLiteral("-")};
    const RunResult r = run_whole(ffmpeg_path, args, Capture::stderr_only, timeout_ms);
    if (!printed_something_readable(r))
        return 0.0;
    return parse_packet_count_text(r.err);
}

RobustDuration probe_duration_robust(const QString& filepath, const QString& ffmpeg_path,
                                     double cached_dur)
{
    const std::optional<ProbeData> probe = probe_media(filepath, ffmpeg_path);
    RobustDuration result;
    result.duration = parse_duration(probe);
    if (probe && probe->bitrate)
        result.bitrate = *probe->bitrate;
    if (probe)
        result.media = probe->media;

    // A header whose duration the file's size belies is treated like a header without one, and
    // its bitrate, worked out from that duration, goes with it.
    const qint64 file_size = QFileInfo(filepath).size();
    const bool implausible = result.duration > 0 && result.media
                             && header_duration_implausible(result.duration, file_size, *result.media);
    if (implausible)
        result.duration = 0;

    if (result.duration <= 0 && cached_dur > 0)
        result.duration = cached_dur;
    if (result.duration <= 0) {
        result.duration = measure_duration_by_packets(filepath, ffmpeg_path);
        if (result.duration > 0) {
            result.note = implausible
                              ? QStringLiteral("容器头的时长与文件大小不符（不可信），已改用「拆包实测」")
                              : QStringLiteral("容器头读不出时长，已改用「拆包实测」");
        }
    }
    if (implausible && result.duration <= 0)
        result.duration = parse_duration(probe);  // nothing better was found
    if (implausible && result.duration > 0)
        result.bitrate = static_cast<qint64>(static_cast<double>(file_size) * 8 / result.duration);
    if (result.duration <= 0) {
        result.duration = 0.0;
        result.note = QStringLiteral("读不出时长（文件可能损坏、格式特殊或没下载完）");
    }
    return result;
}
