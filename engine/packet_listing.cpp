/*
 * Builds the arguments for FFmpeg's packet listing, runs it and parses the result. list_packets
 * joins the three steps; the argument builders and the parser also work alone. Parsing is strict:
 * one bad time base or packet line discards the whole listing, so callers do not get one with
 * silent gaps.
 */
#include "engine/packet_listing.h"

#include "engine/ffmpeg_run.h"

#include <limits>

namespace {

// The number FFmpeg uses for a missing timestamp, the smallest 64-bit value.
constexpr qint64 NO_TIMESTAMP = std::numeric_limits<qint64>::min();

// Blanks around the number are allowed because the listing pads its columns.
std::optional<qint64> whole(QStringView text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// "#tb 0: 1/30000"
bool read_time_base(QStringView line, PacketListing& out)
{
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const qsizetype slash = line.indexOf(QLatin1Char('/'), colon);
    if (colon < 0 || slash < 0)
        return false;
    // Position 4 is just past "#tb ". In "#tb 0: 1/30000" the colon is at 5 and the slash at 8,
    // which gives stream 0, numerator 1 and denominator 30000.
    const auto stream = whole(line.mid(4, colon - 4));
    const auto num = whole(line.mid(colon + 1, slash - colon - 1));
    const auto den = whole(line.mid(slash + 1));
    // TimeBase::seconds divides by the denominator, so 0 must not get through.
    if (!stream || !num || !den || *num <= 0 || *den <= 0)
        return false;
    out.time_bases.insert(static_cast<int>(*stream), TimeBase{*num, *den});
    return true;
}

// "stream, dts, pts, duration, size, hash[, F=0x..][, S=..]"
std::optional<ListedPacket> read_packet(QStringView line)
{
    const QList<QStringView> f = line.split(QLatin1Char(','));
    if (f.size() < 6)
        return std::nullopt;
    const auto stream = whole(f.at(0));
    const auto dts = whole(f.at(1));
    const auto pts = whole(f.at(2));
    const auto duration = whole(f.at(3));
    const auto size = whole(f.at(4));
    if (!stream || !dts || !pts || !duration || !size)
        return std::nullopt;
    ListedPacket p;
    p.stream = static_cast<int>(*stream);
    p.dts = *dts;
    // Later code can thus use pts without testing for the missing value.
    p.pts = *pts == NO_TIMESTAMP ? *dts : *pts;
    p.duration = *duration;
    p.size = *size;
    p.hash = f.at(5).trimmed().toString();
    // The fields after the hash are optional. Without an "F=" field the flags keep their default
    // of 1, a keyframe; "F=0x0" makes key() false.
    for (qsizetype i = 6; i < f.size(); ++i) {
        const QStringView field = f.at(i).trimmed();
        if (!field.startsWith(QLatin1String("F=0x")))
            continue;
        bool ok = false;
        p.flags = field.mid(4).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
    }
    return p;
}

}  // namespace

QList<ListedPacket> PacketListing::of_stream(int stream) const
{
    QList<ListedPacket> out;
    for (const ListedPacket& p : packets)
        if (p.stream == stream)
            out.append(p);
    return out;
}

std::optional<PacketListing> parse_packet_listing(const QString& text)
{
    PacketListing out;
    for (const QStringView raw : QStringView(text).split(QLatin1Char('\n'))) {
        const QStringView line = raw.trimmed();
        if (line.startsWith(QLatin1String("#tb "))) {
            if (!read_time_base(line, out))
                return std::nullopt;
            continue;
        }
        // Skips blank lines and the other header lines; a packet line begins with its stream
        // number.
        if (line.isEmpty() || !line.at(0).isDigit())
            continue;
        const std::optional<ListedPacket> p = read_packet(line);
        // The stream's time base must already have been read, or the packet's timestamps could not
        // be turned into seconds.
        if (!p || !out.time_bases.contains(p->stream))
            return std::nullopt;
        out.packets.append(*p);
    }
    // Time bases without packets make a valid, empty listing; text without any time base is no
    // listing.
    if (out.time_bases.isEmpty())
        return std::nullopt;
    return out;
}

QStringList packet_listing_args(const QString& path, const QStringList& maps, const QString& video_bsf)
{
    // The stream's own timestamps, as the cutting runs see them with -copyts.
    return QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-copyts"),
                       QStringLiteral("-i"), path}
           + packet_listing_output(maps, video_bsf, QStringLiteral("-"));
}

QStringList packet_listing_output(const QStringList& maps, const QString& video_bsf, const QString& target)
{
    QStringList args;
    for (const QString& m : maps)
        args << QStringLiteral("-map") << m;
    args << QStringLiteral("-c") << QStringLiteral("copy");
    if (!video_bsf.isEmpty())
        args << QStringLiteral("-bsf:v") << video_bsf;
    args << QStringLiteral("-f") << QStringLiteral("framecrc") << target;
    return args;
}

std::optional<PacketListing> list_packets(const QString& path, const QString& ffmpeg_path,
                                          const QStringList& maps, const QString& video_bsf,
                                          const std::atomic_bool* abort)
{
    const AbortScope scope(abort);
    const RunResult r = run_whole(ffmpeg_path, packet_listing_args(path, maps, video_bsf),
                                  Capture::stdout_only, -1);
    // A listing cut short by a failure could still parse, so the exit code is checked before the
    // text is read.
    if (!r.exited() || r.exit_code != 0)
        return std::nullopt;
    return parse_packet_listing(r.out);
}
