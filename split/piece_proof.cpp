#include "split/piece_proof.h"

#include "engine/text_format.h"

#include <QLatin1String>

#include <algorithm>
#include <cmath>

namespace {

// How far the start of a copy split may lie from its keyframe in FFmpeg's report.
constexpr double KEYFRAME_START_SLACK = 0.05;
// The longest sound packet a copy may have to wait for before it can start.
constexpr double PACKET_START_SLACK = 1.0;

}  // namespace

bool reports_write_error(const QString& line)
{
    static const QLatin1String signs[] = {
        QLatin1String("Error writing trailer"),  QLatin1String("Error closing file"),
        QLatin1String("No space left on device"), QLatin1String("Input/output error"),
        QLatin1String("Disk quota exceeded"),    QLatin1String("File too large"),
        QLatin1String("av_interleaved_write_frame()"), QLatin1String("Error muxing a packet"),
    };
    return std::any_of(std::begin(signs), std::end(signs),
                       [&](QLatin1String s) { return line.contains(s); });
}

double length_tolerance(double seconds)
{
    return std::max(0.5, 0.05 * std::abs(seconds));
}

std::optional<QString> check_piece_length(const std::optional<MediaInfo>& piece,
                                          double expected_length, bool runs_to_end)
{
    if (!piece || !is_playable_media(*piece))
        return QStringLiteral("  输出文件不是有效的音视频（没有时长或没有流）");
    // Only a piece shorter than planned is wrong: a copy may carry a subtitle or a timecode packet
    // that lasts past the piece's end. The last piece ends where the source really ends, which a
    // header may have overstated.
    const double actual = *piece->duration;
    if (runs_to_end || actual >= expected_length - length_tolerance(expected_length))
        return std::nullopt;
    return QStringLiteral("  片段实际时长 ") + fixed_decimal(actual, 1) + QStringLiteral(" 秒，与计划的 ")
           + fixed_decimal(expected_length, 1) + QStringLiteral(" 秒不符");
}

std::optional<QString> check_copy_end(double actual_end, double planned_end, bool split_on_keyframe,
                                      bool end_is_keyframe)
{
    const double late = actual_end - planned_end;
    if (late <= (split_on_keyframe ? KEYFRAME_START_SLACK : PACKET_START_SLACK))
        return std::nullopt;
    return QStringLiteral("  片段实际到 ") + fixed_decimal(actual_end, 3) + QStringLiteral(" 秒结束，计划是 ")
           + fixed_decimal(planned_end, 3)
           + (end_is_keyframe ? QStringLiteral(" 秒（下一段的关键帧）") : QStringLiteral(" 秒"));
}

std::optional<QString> check_copy_start(double actual_start, double planned_start,
                                        bool planned_on_keyframe)
{
    const double early = planned_start - actual_start;
    const double late = actual_start - planned_start;
    const bool ok = planned_on_keyframe
                        ? std::abs(late) <= KEYFRAME_START_SLACK
                        : early <= KEYFRAME_START_SLACK && late <= PACKET_START_SLACK;
    if (ok)
        return std::nullopt;
    return QStringLiteral("  片段实际从 ") + fixed_decimal(actual_start, 3)
           + QStringLiteral(" 秒开始，计划是 ") + fixed_decimal(planned_start, 3)
           + (planned_on_keyframe ? QStringLiteral(" 秒（关键帧）") : QStringLiteral(" 秒"));
}
