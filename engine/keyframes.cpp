#include "engine/keyframes.h"

#include "engine/ffmpeg_run.h"
#include "engine/media_streams.h"
#include "engine/path_rules.h"
#include "engine/text_format.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>

namespace {

// Keyframe lists of this run of the program, per file (absolute path, case-folded where the
// file system ignores case). Never cleared. The lock is held for a lookup or a store only,
// never while FFmpeg runs.
QMutex _keyframe_cache_lock;
QHash<QString, KeyframeListing> _keyframe_cache;

}  // namespace

std::optional<KeyframeListing> cached_keyframe_listing(const QString& filepath)
{
    const QString key = folded_absolute_path(filepath);
    QMutexLocker locker(&_keyframe_cache_lock);
    const auto it = _keyframe_cache.constFind(key);
    if (it == _keyframe_cache.constEnd())
        return std::nullopt;
    return *it;
}

KeyframeListing remember_keyframe_listing(const QString& filepath, const KeyframeListing& listing)
{
    const QString key = folded_absolute_path(filepath);
    QMutexLocker locker(&_keyframe_cache_lock);
    const auto it = _keyframe_cache.find(key);
    if (it == _keyframe_cache.end())
        return *_keyframe_cache.insert(key, listing);
    it->merge(listing);
    return *it;
}

namespace {

// FFmpeg writes a missing timestamp as the smallest 64-bit number (AVI keeps no presentation
// times, only decoding times).
constexpr qint64 NO_TIMESTAMP = std::numeric_limits<qint64>::min();

[[noreturn]] void bad_listing(const QString& line)
{
    throw KeyframeListingError(
        QStringLiteral("关键帧列表读不懂：%1").arg(left_chars(line, 60)).toStdString());
}

qint64 whole_number(QStringView text, const QString& line)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        bad_listing(line);
    return v;
}

// "#tb 0: 1/30000": the time base of the listed stream.
void read_time_base(const QString& line, qint64& num, qint64& den)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const qsizetype slash = line.indexOf(QLatin1Char('/'), colon);
    if (colon < 0 || slash < 0)
        bad_listing(line);
    num = whole_number(QStringView(line).mid(colon + 1, slash - colon - 1), line);
    den = whole_number(QStringView(line).mid(slash + 1), line);
    if (num <= 0 || den <= 0)
        bad_listing(line);
}

// A packet flagged as a keyframe: no "F=" field (the listing leaves out the plain keyframe flag)
// or one whose lowest bit is set.
bool is_key_packet(const QList<QStringView>& fields, const QString& line)
{
    for (qsizetype i = 6; i < fields.size(); ++i) {
        const QStringView f = fields.at(i).trimmed();
        if (!f.startsWith(QLatin1String("F=0x")))
            continue;
        bool ok = false;
        const uint flags = f.mid(4).toUInt(&ok, 16);
        if (!ok)
            bad_listing(line);
        return flags & 1u;
    }
    return true;
}

QString first_video_codec(const QString& filepath, const QString& ffmpeg_path)
{
    const std::optional<MediaInfo> info = probe_media_info(filepath, ffmpeg_path);
    return info ? listed_video_codec(*info) : QString();
}

// The listing itself, for a stream of the given codec.
QList<double> list_keyframes(const QString& filepath, const QString& ffmpeg_path,
                             const QString& codec, int timeout_ms)
{
    const QString units = clean_entry_units(codec);
    RunResult r = run_whole(ffmpeg_path, keyframe_listing_args(filepath, KeyPackets::only, units),
                            Capture::both, timeout_ms);
    // An FFmpeg before 5.0 knows no dropping expression and refuses the whole run ("Error
    // parsing bitstream filter sequence …"); the full listing serves it too.
    if (r.exited() && r.exit_code != 0 && r.err.contains(QLatin1String("bitstream filter")))
        r = run_whole(ffmpeg_path, keyframe_listing_args(filepath, KeyPackets::all, units),
                      Capture::stdout_only, timeout_ms);
    // A run that never started or was stopped at its time-out is tried again next time; FFmpeg
    // failing on the file itself just prints no keyframes, and that answer is kept.
    if (r.end == RunEnd::failed_to_start || r.end == RunEnd::timed_out
        || r.end == RunEnd::aborted)
        return {};

    const QList<double> times = parse_keyframe_packets(r.out);
    remember_keyframe_listing(filepath, KeyframeListing(times));
    return times;
}

// The whole file's keyframes, from the cache or listed; the codec is asked for only to list them.
QList<double> whole_keyframes(const QString& filepath, const QString& ffmpeg_path, int timeout_ms,
                              const std::function<QString()>& codec)
{
    if (ffmpeg_path.isEmpty())
        return {};
    if (auto cached = cached_keyframe_listing(filepath); cached && cached->whole())
        return cached->times;
    return list_keyframes(filepath, ffmpeg_path, codec(), timeout_ms);
}

}  // namespace

QList<QList<double>> parse_keyframe_streams(const QString& listing, MissingPts missing)
{
    struct TimeBase {
        qint64 num = 0;
        qint64 den = 0;
    };
    QHash<qint64, TimeBase> bases;
    QList<QList<double>> streams;
    for (const QStringView line_view : QStringView(listing).split(QLatin1Char('\n'))) {
        const QString line = line_view.trimmed().toString();
        if (line.startsWith(QLatin1String("#tb "))) {
            TimeBase tb;
            read_time_base(line, tb.num, tb.den);
            bases.insert(whole_number(QStringView(line).mid(4, line.indexOf(QLatin1Char(':')) - 4), line), tb);
        }
        if (line.isEmpty() || !line.at(0).isDigit())
            continue;
        // "stream, dts, pts, duration, size, hash[, F=0x..][, S=..]"
        const QList<QStringView> fields = QStringView(line).split(QLatin1Char(','));
        if (fields.size() < 6)
            bad_listing(line);
        const qint64 stream = whole_number(fields.at(0), line);
        const TimeBase tb = bases.value(stream);
        if (tb.den == 0 || stream > 4096)
            bad_listing(line);
        if (!is_key_packet(fields, line))
            continue;
        qint64 ts = whole_number(fields.at(2), line);
        if (ts == NO_TIMESTAMP && missing == MissingPts::refuse)
            bad_listing(line);
        if (ts == NO_TIMESTAMP)
            ts = whole_number(fields.at(1), line);
        if (ts == NO_TIMESTAMP)
            continue;
        while (streams.size() <= stream)
            streams.append(QList<double>());
        streams[stream].append(static_cast<double>(ts) * static_cast<double>(tb.num)
                               / static_cast<double>(tb.den));
    }
    // Sorting first lets repeats go in one pass, even for an all-keyframe video of hours.
    for (QList<double>& times : streams) {
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
    }
    return streams;
}

QList<double> parse_keyframe_packets(const QString& listing)
{
    QList<double> times;
    for (const QList<double>& stream : parse_keyframe_streams(listing, MissingPts::use_dts))
        times += stream;
    return KeyframeListing(times).times;
}

QString listed_video_codec(const MediaInfo& info)
{
    for (const MediaStream& st : info.streams) {
        if (st.kind == StreamKind::video && !st.attached_picture)
            return st.codec;
    }
    return QString();
}

QString clean_entry_units(const QString& codec)
{
    if (codec == QLatin1String("h264"))
        return QStringLiteral("5");
    if (codec == QLatin1String("hevc"))
        return QStringLiteral("17-20");
    return QString();
}

QStringList keyframe_listing_args(const QString& filepath, KeyPackets packets,
                                  const QString& clean_units)
{
    QStringList args{QStringLiteral("-v"),    QStringLiteral("error"), QStringLiteral("-fflags"),
                     QStringLiteral("+genpts"), QStringLiteral("-i"),    filepath,
                     QStringLiteral("-map"),  QStringLiteral("0:V:0"), QStringLiteral("-c"),
                     QStringLiteral("copy")};
    // Dropping the other packets on their way to the listing spares checksumming and printing
    // them: the listing then costs no more than a plain read of the stream. It is done after the
    // demuxer, so every timestamp stays as the cutting runs see it ("-discard nokey" on the input
    // would not: the MP4 demuxer then shifts the presentation times of B-frame video).
    QStringList filters;
    if (packets == KeyPackets::only)
        filters << QStringLiteral("noise=drop=not(key)");
    // A packet left empty by the unit filter is dropped with it.
    if (!clean_units.isEmpty())
        filters << QStringLiteral("filter_units=pass_types=") + clean_units;
    if (!filters.isEmpty())
        args << QStringLiteral("-bsf:v") << filters.join(QLatin1Char(','));
    args << QStringLiteral("-f") << QStringLiteral("framecrc") << QStringLiteral("-");
    return args;
}

QList<double> probe_keyframes(const QString& filepath, const QString& ffmpeg_path)
{
    return probe_keyframes(filepath, ffmpeg_path, KEYFRAME_TIMEOUT_MS);
}

QList<double> probe_keyframes(const QString& filepath, const QString& ffmpeg_path,
                              int timeout_ms)
{
    return whole_keyframes(filepath, ffmpeg_path, timeout_ms,
                           [&] { return first_video_codec(filepath, ffmpeg_path); });
}

QList<double> probe_keyframes(const QString& filepath, const QString& ffmpeg_path,
                              const MediaInfo& header)
{
    return whole_keyframes(filepath, ffmpeg_path, KEYFRAME_TIMEOUT_MS,
                           [&] { return listed_video_codec(header); });
}
