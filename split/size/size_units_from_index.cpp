#include "split/size/size_units_from_index.h"

#include "engine/ffmpeg_run.h"
#include "engine/packet_listing.h"
#include "split/size/mp4_index_trace.h"

#include <QStringList>

#include <algorithm>
#include <thread>

namespace {

// Long enough to show every stream of a file of sound and pictures at least twice, short enough
// to be listed while the header is read.
constexpr double FIRST_SECONDS = 3;

// How a stream's timestamps in the cutting run differ from its stored sample times: the edit
// list's shift and the run's own, one constant for decoding and one for presentation times.
struct StreamShift {
    int stream = 0;  // FFmpeg's index of the stream in the file
    TimeBase time_base;
    qint64 dts = 0;
    qint64 pts = 0;
};

struct IndexedPacket {
    qint64 dts = 0;
    qint64 pts = 0;
    qint64 size = 0;
    int position = 0;  // among the listed streams
    bool key = false;
};

std::optional<int> stream_of_map(const QString& map)
{
    bool ok = false;
    const int index = map.section(QLatin1Char(':'), 1, 1).toInt(&ok);
    return ok && map.startsWith(QLatin1String("0:")) ? std::optional<int>(index) : std::nullopt;
}

qint64 composition(const Mp4Track& track, qsizetype sample)
{
    return track.composition.isEmpty() ? 0 : track.composition.at(sample);
}

// The shift of one stream, when the first seconds' packets are the tables' first samples with one
// constant between their times. The stream the pieces are cut at must show two of them, or all it
// has; a sparse stream (subtitles) one.
std::optional<StreamShift> stream_shift(const Mp4Track& track, const QList<ListedPacket>& listed,
                                        int stream, TimeBase time_base, bool reference)
{
    const qsizetype kept = track.kept_samples();
    const qsizetype needed = std::min<qsizetype>(reference ? 2 : 1, kept);
    if (!track.shifts_evenly() || listed.size() > kept || listed.size() < needed
        || listed.isEmpty())
        return std::nullopt;
    StreamShift shift{stream, time_base, 0, 0};
    for (qsizetype j = 0; j < listed.size(); ++j) {
        const Mp4Sample& s = track.samples.at(j);
        const ListedPacket& p = listed.at(j);
        if (j == 0) {
            shift.dts = p.dts - s.dts;
            shift.pts = p.pts - (s.dts + composition(track, j));
        }
        if (p.dts != s.dts + shift.dts || p.pts != s.dts + composition(track, j) + shift.pts
            || p.size != s.size || p.key() != s.key)
            return std::nullopt;
    }
    return shift;
}

// Whether a is decoded before b, by time and then, for the same time, by the earlier stream: the
// order in which FFmpeg's interleaving hands packets to the muxer.
bool decoded_before(const IndexedPacket& a, const TimeBase& ta, const IndexedPacket& b, const TimeBase& tb)
{
    // Exact for the products of real timestamps and time bases where long double has 64 bits of
    // mantissa (GCC on x86, Linux and MinGW alike).
    const long double left = static_cast<long double>(a.dts) * ta.num * tb.den;
    const long double right = static_cast<long double>(b.dts) * tb.num * ta.den;
    if (left != right)
        return left < right;
    return a.position < b.position;
}

std::optional<PacketListing> list_first_seconds(const QString& path, const QString& ffmpeg_path,
                                                const SizeListingStreams& streams,
                                                const std::atomic_bool* stop)
{
    QString text;
    const RunResult r = run_streamed(ffmpeg_path, size_listing_args(path, streams, FIRST_SECONDS),
                                     [&](const QString& line) { text += line + QLatin1Char('\n'); }, stop);
    if (!r.exited() || r.exit_code != 0)
        return std::nullopt;
    return parse_packet_listing(text);
}

}  // namespace

bool has_mp4_sample_tables(const QString& ext)
{
    static const QStringList exts{QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("m4a"),
                                  QStringLiteral("mov"), QStringLiteral("3gp"), QStringLiteral("3g2")};
    return exts.contains(ext.toLower());
}

QStringList mp4_index_trace_args(const QString& path, const SizeListingStreams& streams)
{
    // Opening the file builds the index; an output of no length reads nothing further.
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-v"),
            QStringLiteral("trace"),        QStringLiteral("-i"),       path,
            QStringLiteral("-map"),         streams.maps.at(streams.reference),
            QStringLiteral("-c"),           QStringLiteral("copy"),     QStringLiteral("-t"),
            QStringLiteral("0"),            QStringLiteral("-f"),       QStringLiteral("null"),
            QStringLiteral("-")};
}

std::optional<QList<SizeUnit>> size_units_from_mp4_index(const QString& path, const QString& ffmpeg_path,
                                                         const SizeListingStreams& streams,
                                                         double duration, const std::atomic_bool* stop)
{
    if (streams.reference < 0 || streams.reference >= streams.maps.size())
        return std::nullopt;
    std::optional<PacketListing> first;
    std::thread lister([&] { first = list_first_seconds(path, ffmpeg_path, streams, stop); });
    Mp4IndexTraceReader reader;
    const RunResult traced = run_streamed(ffmpeg_path, mp4_index_trace_args(path, streams),
                                          [&](const QString& line) { reader.read(line); }, stop);
    lister.join();
    const std::optional<Mp4IndexTrace> trace = reader.result();
    if (!traced.exited() || traced.exit_code != 0 || !trace || !first)
        return std::nullopt;

    QList<StreamShift> shifts;
    for (int position = 0; position < streams.maps.size(); ++position) {
        const std::optional<int> stream = stream_of_map(streams.maps.at(position));
        if (!stream || !trace->tracks.contains(*stream) || !first->time_bases.contains(position))
            return std::nullopt;
        const std::optional<StreamShift> shift =
            stream_shift(trace->tracks.value(*stream), first->of_stream(position), *stream,
                         first->time_bases.value(position), position == streams.reference);
        if (!shift)
            return std::nullopt;
        shifts << *shift;
    }

    QList<IndexedPacket> packets;
    for (int position = 0; position < shifts.size(); ++position) {
        const StreamShift& shift = shifts.at(position);
        const Mp4Track& track = trace->tracks[shift.stream];
        const qsizetype kept = track.kept_samples();
        for (qsizetype j = 0; j < kept; ++j) {
            const Mp4Sample& s = track.samples.at(j);
            packets << IndexedPacket{s.dts + shift.dts, s.dts + composition(track, j) + shift.pts,
                                     s.size, position, s.key};
        }
    }
    std::stable_sort(packets.begin(), packets.end(), [&](const IndexedPacket& a, const IndexedPacket& b) {
        return decoded_before(a, shifts.at(a.position).time_base, b, shifts.at(b.position).time_base);
    });

    SizeUnitReader units(streams.reference);
    for (const IndexedPacket& p : packets) {
        const double seconds = shifts.at(p.position).time_base.seconds(p.pts);
        // A keyframe past the end is one the edit list leaves out: the tables hold more than is read.
        if (p.position == streams.reference && p.key && duration > 0 && seconds >= duration)
            return std::nullopt;
        units.add(p.position, seconds, p.key, p.size);
    }
    if (!units.ok())
        return std::nullopt;
    return units.units();
}
