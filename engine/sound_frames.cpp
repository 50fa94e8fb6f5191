/*
 * Has FFmpeg copy the first sound stream into a per-packet text listing, then turns each packet's
 * timestamp into seconds, sorted and without repeats.
 */
#include "engine/sound_frames.h"

#include "engine/ffmpeg_run.h"
#include "engine/packet_listing.h"

#include <algorithm>

std::optional<QList<double>> list_sound_frames(const QString& path, const QString& ffmpeg_path,
                                               int timeout_ms)
{
    if (ffmpeg_path.isEmpty())
        return std::nullopt;
    // No -copyts: the copy run moves the file's start to zero, and so does this listing.
    const QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                           QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-c"),
                           QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("framecrc"),
                           QStringLiteral("-")};
    const RunResult r = run_whole(ffmpeg_path, args, Capture::stdout_only, timeout_ms);
    // A run that fails midway may already have printed packets; a partial list would pass for the
    // whole file, so none is returned.
    if (!r.exited() || r.exit_code != 0)
        return std::nullopt;
    const std::optional<PacketListing> listing = parse_packet_listing(r.out);
    // Only one stream is mapped, so it is output stream 0 and its time base sits under key 0.
    if (!listing || listing->packets.isEmpty() || !listing->time_bases.contains(0))
        return std::nullopt;
    const TimeBase tb = listing->time_bases.value(0);
    QList<double> starts;
    starts.reserve(listing->packets.size());
    for (const ListedPacket& p : listing->packets)
        starts.append(tb.seconds(p.pts));
    std::sort(starts.begin(), starts.end());
    // Drops neighbouring equals only, hence the sort first: 0.5, 0, 0.5 ends as 0, 0.5.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}
