/*
 * Picks an encoder profile from a file extension and builds the codec and rate options for one
 * re-encoded piece. build_encode_args() first settles whether a size target or the quality preset
 * sets the rate, then deals with sound-only output, then with video. The helpers before it
 * translate a wish in kb/s or an H.264 rate factor into the scale or range each codec takes.
 * Nothing is kept between calls.
 */
#include "split/encode/encode_args.h"

#include "engine/text_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>

namespace {

// Truncates toward zero to a whole number, clamped to what a qint64 holds.
qint64 whole(double v)
{
    // NaN fails both comparisons below and would reach the cast, where converting it to an integer
    // is undefined behaviour.
    if (std::isnan(v))
        return 0;
    // Just under the qint64 maximum of about 9.22e18, so the casts of the limit itself are in
    // range.
    constexpr double limit = 9.0e18;
    if (v >= limit)
        return static_cast<qint64>(limit);
    if (v <= -limit)
        return -static_cast<qint64>(limit);
    return static_cast<qint64>(std::trunc(v));
}

// "192k" -> 192: the digits left once every "k" is gone, in kb/s.
qint64 audio_kbps(const QString& audio_bitrate)
{
    const std::string digits = QString(audio_bitrate).remove(QLatin1Char('k')).toStdString();
    qint64 kbps = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), kbps);
    // The whole text must be one number: "12x", "1.5k" and an empty string all give 0 instead of a
    // partly read rate.
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size())
        return 0;
    return kbps;
}

QString kbps_text(qint64 kbps)
{
    return QString::number(kbps) + QLatin1Char('k');
}

qint64 whole_crf(const QString& crf)
{
    const std::string digits = crf.toStdString();
    // from_chars leaves v alone when it finds no number, so 23 is the fallback. Unlike in
    // audio_kbps, text after the digits is ignored: "18.5" gives 18.
    qint64 v = 23;
    std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return v;
}

// The encoders without a constant rate factor use a fixed quantiser: 18 -> 2, 23 -> 4, 28 -> 6.
QString qscale_for(const QString& crf)
{
    // A lower quantiser means better quality. For 28 this is 15 / 2.5 = 6; 13 would give 0 and is
    // raised to 2.
    const double q = std::round(static_cast<double>(whole_crf(crf) - 13) / 2.5);
    return QString::number(static_cast<int>(std::clamp(q, 2.0, 31.0)));
}

// Theora's quality scale runs from 0 to 10, higher being better: 18 -> 8, 23 -> 7, 28 -> 6.
QString theora_quality_for(const QString& crf)
{
    // The subtraction turns the direction round, since a lower rate factor is better but a higher
    // Theora quality is. 23 gives 28 / 4 = 7, and 51 or more ends at 0.
    const double q = std::round(static_cast<double>(51 - whole_crf(crf)) / 4.0);
    return QString::number(static_cast<int>(std::clamp(q, 0.0, 10.0)));
}

// VP9's scale runs to 63; its 31 looks about like H.264's 23.
QString vp9_crf_for(const QString& crf)
{
    return QString::number(std::clamp<qint64>(whole_crf(crf) + 8, 0, 63));
}

// Vorbis in bitrate mode refuses rates outside a window that depends on the channels and the
// sample rate, so it is driven by its quality scale (-1 to 10), which works for any input. The
// table gives the scale's nominal rates for 44.1 kHz stereo.
QString vorbis_quality_for(qint64 kbps)
{
    // Each row is a rate in kb/s and its quality. The rows must rise by rate, because the search
    // below stops at the first one above the wish.
    static constexpr double table[][2] = {{45, -1}, {64, 0},  {80, 1},  {96, 2},
                                          {112, 3}, {128, 4}, {160, 5}, {192, 6},
                                          {224, 7}, {256, 8}, {320, 9}, {500, 10}};
    const double k = static_cast<double>(kbps);
    double q = table[0][1];
    if (k >= table[std::size(table) - 1][0]) {
        q = table[std::size(table) - 1][1];
    } else {
        for (size_t i = 1; i < std::size(table); ++i) {
            if (k < table[i][0]) {
                if (k > table[i - 1][0]) {
                    // Between two rows the quality is interpolated: 144 lies halfway from 128 to
                    // 160, so f is 0.5 and q is 4.5.
                    const double f = (k - table[i - 1][0]) / (table[i][0] - table[i - 1][0]);
                    q = table[i - 1][1] + f * (table[i][1] - table[i - 1][1]);
                } else {
                    // Reached when the rate equals the lower row, as 128 gives 4, or lies under
                    // the whole table, as 30 gives -1.
                    q = table[i - 1][1];
                }
                break;
            }
        }
    }
    return shortest_decimal(round_decimals(q, 1));
}

// MPEG audio layer II knows a fixed set of rates; the nearest one not above the wish.
qint64 mp2_kbps(qint64 kbps)
{
    // Must stay in rising order, since the last rate that fits wins: 200 gives 192. A wish under
    // 32 keeps the first entry, 32.
    static constexpr qint64 rates[] = {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    qint64 best = rates[0];
    for (const qint64 r : rates) {
        if (r <= kbps)
            best = r;
    }
    return best;
}

// The audio codec of a profile at a rate in kb/s, as the codec can take it.
QStringList audio_codec_args(EncoderProfile profile, qint64 kbps)
{
    const QString c_a = QStringLiteral("-c:a");
    const QString b_a = QStringLiteral("-b:a");
    switch (profile) {
    case EncoderProfile::h264_aac:
        return {c_a, QStringLiteral("aac"), b_a, kbps_text(kbps)};
    case EncoderProfile::vp9_opus:
        return {c_a, QStringLiteral("libopus"), b_a, kbps_text(std::clamp<qint64>(kbps, 6, 256))};
    case EncoderProfile::mpeg2_mp2:
        return {c_a, QStringLiteral("mp2"), b_a, kbps_text(mp2_kbps(kbps))};
    case EncoderProfile::wmv2_wmav2:
        return {c_a, QStringLiteral("wmav2"), b_a, kbps_text(std::max<qint64>(kbps, 32))};
    case EncoderProfile::mp3:
        return {c_a, QStringLiteral("libmp3lame"), b_a, kbps_text(std::clamp<qint64>(kbps, 8, 320))};
    case EncoderProfile::vorbis:
    case EncoderProfile::theora_vorbis:
        return {c_a, QStringLiteral("libvorbis"), QStringLiteral("-q:a"), vorbis_quality_for(kbps)};
    case EncoderProfile::opus:
        return {c_a, QStringLiteral("libopus"), b_a, kbps_text(std::clamp<qint64>(kbps, 6, 256))};
    // FLAC and PCM have no rate to set, so kbps is ignored from here on.
    case EncoderProfile::flac:
        return {c_a, QStringLiteral("flac")};
    case EncoderProfile::pcm:
        return {c_a, QStringLiteral("pcm_s16le")};
    }
    return {};
}

// The rate in kb/s that audio_codec_args really asks for, for the video rate of a size target.
qint64 audio_kbps_used(EncoderProfile profile, qint64 kbps)
{
    // These limits must match those in audio_codec_args; otherwise the video rate would be worked
    // out against a sound rate that is not the one requested. Theora files fall to the default:
    // their sound is driven by quality, so the wished rate serves as an estimate.
    switch (profile) {
    case EncoderProfile::vp9_opus:
    case EncoderProfile::opus:
        return std::clamp<qint64>(kbps, 6, 256);
    case EncoderProfile::mpeg2_mp2:
        return mp2_kbps(kbps);
    case EncoderProfile::wmv2_wmav2:
        return std::max<qint64>(kbps, 32);
    default:
        return kbps;
    }
}

bool audio_only(EncoderProfile profile)
{
    // wmv2_wmav2 is not listed because it serves both .wmv and .wma; there, as with h264_aac, the
    // caller's is_audio decides.
    return profile == EncoderProfile::mp3 || profile == EncoderProfile::vorbis
           || profile == EncoderProfile::opus || profile == EncoderProfile::flac || profile == EncoderProfile::pcm;
}

// A video profile other than H.264/AAC: the codec, its rate control (a target bitrate or the
// quality level), then the container's audio codec and, where it matters, the picture format.
QStringList other_video_args(EncoderProfile profile, const QStringList& rate, qint64 audio_kbps)
{
    QStringList args;
    switch (profile) {
    case EncoderProfile::vp9_opus:
        // The realtime deadline with cpu-used 8 trades compression for speed, as libvpx is slow at
        // its defaults.
        args = QStringList{QStringLiteral("-c:v"), QStringLiteral("libvpx-vp9")} + rate
               + QStringList{QStringLiteral("-deadline"), QStringLiteral("realtime"),
                             QStringLiteral("-cpu-used"), QStringLiteral("8")};
        break;
    case EncoderProfile::mpeg2_mp2:
        args = QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg2video")} + rate;
        break;
    case EncoderProfile::theora_vorbis:
        args = QStringList{QStringLiteral("-c:v"), QStringLiteral("libtheora")} + rate;
        break;
    // Only wmv2_wmav2 arrives here: build_encode_args handles H.264 itself and returns earlier for
    // sound-only profiles.
    default:
        args = QStringList{QStringLiteral("-c:v"), QStringLiteral("wmv2")} + rate;
        break;
    }
    args += audio_codec_args(profile, audio_kbps);
    if (profile != EncoderProfile::wmv2_wmav2)
        args += QStringList{QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
    return args;
}

}  // namespace

EncoderProfile encoder_profile_for(const QString& ext, bool is_audio)
{
    const QString e = ext.toLower();
    // Ogg holds sound or video under the same extension, so is_audio picks between the two
    // profiles.
    if (e == QLatin1String("ogv") || e == QLatin1String("ogg"))
        return is_audio ? EncoderProfile::vorbis : EncoderProfile::theora_vorbis;
    if (e == QLatin1String("opus"))
        return EncoderProfile::opus;
    if (e == QLatin1String("webm"))
        return EncoderProfile::vp9_opus;
    if (e == QLatin1String("mpg") || e == QLatin1String("mpeg"))
        return EncoderProfile::mpeg2_mp2;
    if (e == QLatin1String("wmv") || e == QLatin1String("wma"))
        return EncoderProfile::wmv2_wmav2;
    if (e == QLatin1String("mp3"))
        return EncoderProfile::mp3;
    if (e == QLatin1String("flac"))
        return EncoderProfile::flac;
    if (e == QLatin1String("wav"))
        return EncoderProfile::pcm;
    // Everything else ends here, such as mp4, mkv, mov and m4a, and also a name without an
    // extension.
    return EncoderProfile::h264_aac;
}

bool audio_takes_bitrate(EncoderProfile profile)
{
    // Vorbis counts as taking a bitrate although its option is a quality, because that quality is
    // derived from the rate.
    return profile != EncoderProfile::flac && profile != EncoderProfile::pcm;
}

QStringList build_encode_args(bool is_audio, const QualityPreset& qp, double seg_duration,
                              double target_mb, EncoderProfile profile)
{
    // A duration of 0 or less switches to the quality preset, which also keeps the division below
    // from dividing by zero.
    const bool size_target = target_mb > 0 && seg_duration > 0;
    // Bits per second for the whole piece: 10 MB over 60 s gives about 1398101.
    const double total_bps = size_target ? target_mb * 1024 * 1024 * 8 / seg_duration : 0;

    // The profile alone can force sound-only output: an .mp3 is written with "-vn" even when
    // is_audio is false.
    if (is_audio || audio_only(profile)) {
        if (profile == EncoderProfile::h264_aac) {
            // The floor keeps long pieces usable: 1 MB over an hour is about 2330 bits per second
            // and becomes 8k. Without a target the preset's text is passed on unparsed.
            const QString rate = size_target
                                     ? kbps_text(std::max<qint64>(whole(total_bps), 8000) / 1000)
                                     : qp.audio_bitrate;
            return {QStringLiteral("-vn"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                    QStringLiteral("-b:a"), rate};
        }
        // The same floor applies here, and the codec's own limits come on top: 8 kb/s becomes 32
        // for WMA.
        const qint64 kbps = size_target ? std::max<qint64>(whole(total_bps), 8000) / 1000
                                        : audio_kbps(qp.audio_bitrate);
        return QStringList{QStringLiteral("-vn")} + audio_codec_args(profile, kbps);
    }

    const qint64 preset_kbps = audio_kbps(qp.audio_bitrate);
    if (size_target) {
        const double audio_bps = static_cast<double>(audio_kbps_used(profile, preset_kbps) * 1000);
        // Video gets what the sound leaves. With 10 MB over 60 s and 192 kb/s of sound, 1206101
        // bits per second remain, giving 1206k. The floor of 100 kb/s means that a very small
        // target can be exceeded.
        const qint64 video_kbps = std::max<qint64>(whole(total_bps - audio_bps), 100000) / 1000;
        if (profile != EncoderProfile::h264_aac)
            return other_video_args(profile, {QStringLiteral("-b:v"), kbps_text(video_kbps)},
                                    preset_kbps);
        return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-b:v"),
                kbps_text(video_kbps),  QStringLiteral("-preset"), QStringLiteral("fast"),
                QStringLiteral("-c:a"), QStringLiteral("aac"),    QStringLiteral("-b:a"),
                qp.audio_bitrate};
    }

    switch (profile) {
    case EncoderProfile::vp9_opus:
        // "-b:v 0" is what makes libvpx hold a constant quality; with a bitrate set, the rate
        // factor would only work within that limit.
        return other_video_args(profile,
                                {QStringLiteral("-crf"), vp9_crf_for(qp.crf), QStringLiteral("-b:v"),
                                 QStringLiteral("0")},
                                preset_kbps);
    case EncoderProfile::mpeg2_mp2:
    case EncoderProfile::wmv2_wmav2:
        // Neither encoder has a rate factor, so the preset's value is converted to a fixed
        // quantiser.
        return other_video_args(profile, {QStringLiteral("-q:v"), qscale_for(qp.crf)}, preset_kbps);
    case EncoderProfile::theora_vorbis:
        return other_video_args(profile, {QStringLiteral("-q:v"), theora_quality_for(qp.crf)},
                                preset_kbps);
    default:
        // yuv420p is forced because many players cannot show H.264 with other chroma formats or
        // more bits. "+faststart" moves the index to the front of an MP4, so that playback can
        // begin before the whole file has loaded.
        return {QStringLiteral("-c:v"),      QStringLiteral("libx264"),  QStringLiteral("-crf"),
                qp.crf,                      QStringLiteral("-preset"),  QStringLiteral("fast"),
                QStringLiteral("-c:a"),      QStringLiteral("aac"),      QStringLiteral("-b:a"),
                qp.audio_bitrate,            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                QStringLiteral("-movflags"), QStringLiteral("+faststart")};
    }
}
