#include "split/copy/copy_command.h"

#include "engine/text_format.h"
#include "engine/time_size_text.h"
#include "split/copy/copy_streams.h"

#include <algorithm>
#include <cmath>

namespace {

// How far before its keyframe a split time is put: FFmpeg compares exact timestamps, and a time
// written to the microsecond must not land after the keyframe it stands for.
constexpr double SPLIT_LEAD = 0.0001;
// How far past its last piece's end a run that stops early reads, to reach the keyframe it splits at.
constexpr double COPY_READ_PAST_END = 10.0;

QString split_time_text(double t)
{
    return fixed_decimal(std::max(0.0, std::floor((t - SPLIT_LEAD) * 1e6) / 1e6), 6);
}

}  // namespace

QStringList copy_split_times(const CopyRunPlan& plan)
{
    QStringList times;
    for (qsizetype k = 0; k < plan.pieces.size(); ++k) {
        if (k > 0 || !plan.from_file_start())
            times << split_time_text(plan.pieces.at(k).start);
    }
    // A run that stops before the source's end ends its last piece by a split too: a stop by time
    // cuts the stream in decoding order, and with B-frames the last piece would keep pictures
    // shown after its end. What follows the split is a piece of its own that is thrown away.
    if (!plan.to_end)
        times << split_time_text(plan.pieces.last().end);
    return times;
}

QStringList build_copy_run_command(const CutSettings& s, const CopyRunPlan& plan,
                                   const QString& pattern, const QString& list_path,
                                   const QString& single_output)
{
    // AVI keeps no presentation times; the split needs them, and the keyframe listing generates
    // them the same way.
    QStringList c{s.ffmpeg_path, QStringLiteral("-y"), QStringLiteral("-fflags"),
                  QStringLiteral("+genpts"), QStringLiteral("-i"), s.source};
    // Past the last split the reading stops soon; a keyframe further off than that leaves the
    // last piece too long, which its proof finds.
    if (!plan.to_end)
        c << QStringLiteral("-to") << format_time_ffmpeg(plan.pieces.last().end + COPY_READ_PAST_END);
    c << copy_stream_args(s);
    const QStringList times = copy_split_times(plan);
    if (times.isEmpty()) {
        c << QStringLiteral("-avoid_negative_ts") << QStringLiteral("make_zero") << single_output;
        return c;
    }
    // The split times are compared with the source's own timestamps, so they must not be moved.
    c << QStringLiteral("-f") << QStringLiteral("segment") << QStringLiteral("-segment_times")
      << times.join(QLatin1Char(',')) << QStringLiteral("-reset_timestamps") << QStringLiteral("1")
      << QStringLiteral("-avoid_negative_ts") << QStringLiteral("disabled")
      << QStringLiteral("-segment_list") << list_path << QStringLiteral("-segment_list_type")
      << QStringLiteral("csv") << pattern;
    return c;
}

QList<CopyListEntry> parse_copy_list(const QString& text)
{
    QList<CopyListEntry> entries;
    // Only whole lines: FFmpeg may be writing the next one.
    const QString whole = text.left(text.lastIndexOf(QLatin1Char('\n')) + 1);
    for (const QString& line : whole.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList f = line.trimmed().split(QLatin1Char(','));
        if (f.size() != 3)
            break;
        const std::optional<double> start = parse_ascii_double(f.at(1));
        const std::optional<double> end = parse_ascii_double(f.at(2));
        if (!start || !end)
            break;
        entries.append(CopyListEntry{f.at(0), *start, *end});
    }
    return entries;
}

