/*
 * Splits seconds into clock fields and scales byte counts to units. Display times drop fractions,
 * while FFmpeg times are rounded to milliseconds before the split.
 */
#include "engine/time_size_text.h"

#include "engine/text_format.h"

#include <cmath>

namespace {
// Pads but never cuts, so 100 hours stay "100".
QString two_digits(double v)
{
    return QString::number(static_cast<qint64>(v)).rightJustified(2, QLatin1Char('0'));
}
}  // namespace

QString format_time(double seconds)
{
    // Written as a negation so that NaN also takes this branch.
    if (!(seconds > 0))
        return QStringLiteral("00:00:00");
    const double hours = std::floor(seconds / 3600);
    const double minutes = std::floor(std::fmod(seconds, 3600) / 60);
    const double secs = std::floor(std::fmod(seconds, 60));
    return two_digits(hours) + QLatin1Char(':') + two_digits(minutes) + QLatin1Char(':')
           + two_digits(secs);
}

QString format_size(double size_bytes)
{
    if (!(size_bytes > 0))
        return QStringLiteral("未知");
    double v = size_bytes;
    for (const char* unit : {"B", "KB", "MB", "GB"}) {
        // 1572864 bytes pass 1536 KB and stop at 1.5, giving "1.5MB".
        if (v < 1024)
            return fixed_decimal(v, 1) + QLatin1String(unit);
        v /= 1024;
    }
    return fixed_decimal(v, 1) + QLatin1String("TB");
}

QString format_time_ffmpeg(double seconds)
{
    // Rounding first lets the carry reach the minutes: 59.9996 becomes 60 and prints
    // "00:01:00.000", where rounding only the seconds would print "00:00:60.000".
    const double value = round_decimals(seconds, 3);
    const double hours = std::floor(value / 3600);
    const double minutes = std::floor(std::fmod(value, 3600) / 60);
    const double secs = std::fmod(value, 60);
    return two_digits(hours) + QLatin1Char(':') + two_digits(minutes) + QLatin1Char(':')
           + fixed_decimal(secs, 3).rightJustified(6, QLatin1Char('0'));
}
