#include "split/encode/seek_strategy.h"

#include "engine/text_format.h"
#include "engine/time_size_text.h"

#include <cmath>

namespace {

// The whole second a few seconds before the start: 0 when the start lies within the lead.
double input_seek_point(const SeekRequest& r)
{
    if (r.method == SeekMethod::output_only)
        return 0;
    const double point = std::floor(r.seg.start) - EARLY_SEEK_SECONDS;
    return point >= 1 ? point : 0;
}

bool seeks_output(const SeekRequest& r)
{
    return r.seek_at_minimum ? r.seg.start >= r.min_output_seek : r.seg.start > r.min_output_seek;
}

// A bound of the piece to the millisecond, taken down: a keyframe where a copied piece meets this
// one lies at its exact time, and a bound rounded up past it would give its picture to both
// pieces (or, at a start, to neither). Both ends of every re-encoded piece are taken down alike,
// so that neighbouring re-encoded pieces still meet at one time.
double bound_ms(double t)
{
    return std::floor(t * 1000 + 1e-6) / 1000;
}

// A time of the piece on the source's own timeline, which -copyts keeps.
QString source_time(double t, double source_start)
{
    return fixed_decimal(bound_ms(t) + source_start, 6);
}

}  // namespace

bool seeks_input(const SeekRequest& r)
{
    return input_seek_point(r) > 0;
}

QStringList reencode_seek_args(const SeekRequest& r)
{
    const double point = input_seek_point(r);
    QStringList c;
    if (point > 0) {
        c << QStringLiteral("-copyts") << QStringLiteral("-ss") << format_time_ffmpeg(point)
          << QStringLiteral("-i") << r.source << QStringLiteral("-ss")
          << source_time(r.seg.start, r.source_start);
    } else {
        c << QStringLiteral("-i") << r.source;
        if (seeks_output(r))
            c << QStringLiteral("-ss") << format_time_ffmpeg(bound_ms(r.seg.start));
    }
    if (r.to_end)
        return c;
    const double end = r.seg.end + END_MARGIN_SECONDS;
    if (r.end == PieceLimit::length) {
        c << QStringLiteral("-t") << format_time_ffmpeg(r.seg.duration() + END_MARGIN_SECONDS);
    } else {
        c << QStringLiteral("-to")
          << (point > 0 ? source_time(end, r.source_start) : format_time_ffmpeg(end));
    }
    return c;
}

QString piece_end_time(const SeekRequest& r)
{
    if (r.to_end)
        return QString();
    if (input_seek_point(r) > 0)
        return source_time(r.seg.end, r.source_start);
    // Without -copyts FFmpeg starts the timestamps at the input's start, and -ss is given to the
    // millisecond.
    return fixed_decimal(bound_ms(r.seg.end), 3);
}
