/*
 * Finds the time stamp in an FFmpeg progress line, converts it to seconds and relates that to a
 * piece's length as a whole percent.
 */
#include "split/progress_reading.h"

#include "engine/text_format.h"

#include <QRegularExpression>

std::optional<double> progress_position(const QString& line)
{
    if (!line.contains(QLatin1String("time=")))
        return std::nullopt;
    static const QRegularExpression re(
        QStringLiteral("time=([0-9]+):([0-9]+):([0-9]+\\.[0-9]+)"));
    // A line can pass the test above and still fail here, such as "time=N/A", which yields no
    // position.
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    double parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> v = parse_ascii_double(m.capturedView(i + 1));
        if (!v)
            return std::nullopt;
        parts[i] = *v;
    }
    // "time=01:02:03.50" gives 3600 + 120 + 3.5 = 3723.5.
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

int percent_of(double position, double duration)
{
    // The negated comparison also sends a NaN position to 0.
    if (duration <= 0 || !(position > 0))
        return 0;
    const double pct = position / duration * 100;
    // Capping before the cast keeps huge ratios out of the int conversion; 30 of 45 seconds gives
    // 66.
    return pct >= 99 ? 99 : static_cast<int>(pct);
}

std::optional<int> progress_percent(const QString& line, double duration)
{
    const std::optional<double> position = progress_position(line);
    if (!position)
        return std::nullopt;
    return percent_of(*position, duration);
}
