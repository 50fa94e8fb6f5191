/*
 * Lists the video packets near the file's end by stream copy and takes the latest time at which
 * one stops showing. Any failure on the way, from a missing FFmpeg path to an empty listing, gives
 * none rather than a guess.
 */
#include "engine/picture_end.h"

#include "engine/ffmpeg_run.h"
#include "engine/packet_listing.h"
#include "engine/time_size_text.h"

#include <algorithm>

namespace {

constexpr int LISTING_TIMEOUT_MS = 60000;

}  // namespace

std::optional<double> picture_end(const QString& path, const QString& ffmpeg_path, double duration,
                                  double start, double look_back)
{
    if (ffmpeg_path.isEmpty())
        return std::nullopt;
    // A copy reads no picture: the listing costs a seek and the last few seconds' packets.
    const QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-copyts"),
                           QStringLiteral("-ss"), format_time_ffmpeg(std::max(0.0, duration - look_back)),
                           QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
                           QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                           QStringLiteral("framecrc"), QStringLiteral("-")};
    // -copyts keeps the source's own timestamps after the seek; without it, subtracting start
    // below would be wrong.
    const RunResult run = run_whole(ffmpeg_path, args, Capture::stdout_only, LISTING_TIMEOUT_MS);
    if (!run.exited() || run.exit_code != 0)
        return std::nullopt;
    const std::optional<PacketListing> listing = parse_packet_listing(run.out);
    if (!listing || listing->packets.isEmpty() || !listing->time_bases.contains(0))
        return std::nullopt;
    const TimeBase tb = listing->time_bases.value(0);
    std::optional<double> end;
    // Packets come in decoding order, so the last one listed need not be shown last; hence the
    // maximum. With time base 1/25, pts 250, duration 1 and start 0.5, the end is 251/25 - 0.5 =
    // 9.54.
    for (const ListedPacket& p : listing->of_stream(0)) {
        const double e = tb.seconds(p.pts + p.duration) - start;
        end = std::max(end.value_or(e), e);
    }
    return end;
}
