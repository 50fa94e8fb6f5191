/*
 * Turns a quality level, or a size target spread over the piece's duration, into FFmpeg's codec
 * arguments. A size gives the total bitrate: a sound piece spends it all on audio, a video piece
 * sets the preset's audio rate aside first. Nothing is run or stored here.
 */
#include "split/encode_args.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Truncates toward zero to a whole number, clamped to what a qint64 holds.
qint64 whole(double v)
{
    if (std::isnan(v))
        return 0;
    // Just under the qint64 maximum of about 9.22e18; casting a double beyond that range is
    // undefined behaviour.
    constexpr double limit = 9.0e18;
    if (v >= limit)
        return static_cast<qint64>(limit);
    if (v <= -limit)
        return -static_cast<qint64>(limit);
    return static_cast<qint64>(std::trunc(v));
}

// "192k" -> 192000: the digits left once every "k" is gone, in kb/s, as bits per second.
qint64 audio_rate_bps(const QString& audio_bitrate)
{
    const std::string digits = QString(audio_bitrate).remove(QLatin1Char('k')).toStdString();
    qint64 kbps = 0;
    const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), kbps);
    // The whole text must be digits: "1.5k" leaves ".5" unread and counts as 0.
    if (res.ec != std::errc() || res.ptr != digits.data() + digits.size())
        return 0;
    return kbps * 1000;
}

QString kbps_text(qint64 bps)
{
    return QString::number(bps / 1000) + QLatin1Char('k');
}

}  // namespace

QStringList build_encode_args(bool is_audio, const QualityPreset& qp, double seg_duration,
                              double target_mb)
{
    const bool size_target = target_mb > 0 && seg_duration > 0;
    // 10 MB over 100 s gives 10 * 1024 * 1024 * 8 / 100 = 838860.8 bit/s, written as "838k" for a
    // sound piece.
    const double total_bps = size_target ? target_mb * 1024 * 1024 * 8 / seg_duration : 0;

    if (is_audio) {
        const QString rate = size_target
                                 ? kbps_text(std::max<qint64>(whole(total_bps), 8000))
                                 : qp.audio_bitrate;
        return {QStringLiteral("-vn"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                QStringLiteral("-b:a"), rate};
    }
    if (size_target) {
        // With "192k" audio, 838860.8 - 192000 leaves "646k". A total below the audio rate turns
        // negative here and is raised to 100000.
        const qint64 video_bps =
            std::max<qint64>(whole(total_bps - static_cast<double>(audio_rate_bps(qp.audio_bitrate))),
                             100000);
        return {QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-b:v"),
                kbps_text(video_bps),  QStringLiteral("-preset"), QStringLiteral("fast"),
                QStringLiteral("-c:a"), QStringLiteral("aac"),    QStringLiteral("-b:a"),
                qp.audio_bitrate};
    }
    return {QStringLiteral("-c:v"),     QStringLiteral("libx264"), QStringLiteral("-crf"),
            qp.crf,                     QStringLiteral("-preset"), QStringLiteral("fast"),
            QStringLiteral("-c:a"),     QStringLiteral("aac"),     QStringLiteral("-b:a"),
            qp.audio_bitrate,           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-movflags"), QStringLiteral("+faststart")};
}
