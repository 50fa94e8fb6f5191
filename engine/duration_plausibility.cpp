/*
 * Compares the bit rate that a duration implies with a ceiling summed over the streams, and
 * answers true only when the file is too big for its duration.
 */
#include "engine/duration_plausibility.h"

namespace {

constexpr double RAW_BITS_PER_PIXEL = 24;         // 8-bit RGB, or 4:4:4
constexpr double ASSUMED_FPS = 60;                // when FFmpeg names no frame rate
constexpr double RAW_AUDIO_BPS = 8.0 * 32 * 192000;  // 8 channels, 32 bits, 192 kHz

}  // namespace

bool header_duration_implausible(double duration, qint64 file_size, const MediaInfo& media)
{
    if (duration <= 0 || file_size <= 0 || media.streams.isEmpty())
        return false;
    double ceiling_bps = 0;
    for (const MediaStream& st : media.streams) {
        switch (st.kind) {
        case StreamKind::video:
            // A cover image is one picture, whatever the duration.
            if (st.attached_picture)
                continue;
            if (st.width <= 0 || st.height <= 0)
                return false;
            // 1920x1080 at 25 fps adds 24 * 1920 * 1080 * 25, about 1.24 Gbit/s.
            ceiling_bps += RAW_BITS_PER_PIXEL * st.width * st.height * (st.fps > 0 ? st.fps : ASSUMED_FPS);
            break;
        case StreamKind::audio:
            ceiling_bps += RAW_AUDIO_BPS;
            break;
        case StreamKind::subtitle:
            break;
        default:
            return false;
        }
    }
    // 20,000,000 bytes in 0.009 s imply about 17.8 Gbit/s, far above that one stream's ceiling.
    const double implied_bps = static_cast<double>(file_size) * 8 / duration;
    // The ceiling stays 0 when there are only subtitles and cover images, which leaves nothing to
    // compare with.
    return ceiling_bps > 0 && implied_bps > ceiling_bps;
}
