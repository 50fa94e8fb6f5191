#include "engine/keyframes.h"

#include "engine/ffmpeg_run.h"
#include "engine/path_rules.h"
#include "engine/text_format.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// Keyframe lists of this run of the program, per file (absolute path, case-folded where the
// file system ignores case). Never cleared. The lock is held for a lookup or a store only,
// never while FFmpeg runs.
QMutex _keyframe_cache_lock;
QHash<QString, QList<double>> _keyframe_cache;

std::optional<QList<double>> cached_keyframes(const QString& key)
{
    QMutexLocker locker(&_keyframe_cache_lock);
    const auto it = _keyframe_cache.constFind(key);
    if (it == _keyframe_cache.constEnd())
        return std::nullopt;
    return *it;
}

void store_keyframes(const QString& key, const QList<double>& times)
{
    QMutexLocker locker(&_keyframe_cache_lock);
    _keyframe_cache.insert(key, times);
}

}  // namespace

QList<double> parse_keyframe_text(const QString& text)
{
    static const QRegularExpression pts_re(QStringLiteral(R"(pts_time:([\d.]+))"));
    QList<double> times;
    QRegularExpressionMatchIterator it = pts_re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const auto t = parse_ascii_double(m.capturedView(1));
        if (!t)
            throw KeyframeListingError(
                QStringLiteral("关键帧时间不是有效数字：%1").arg(m.captured(1)).toStdString());
        times.append(round_decimals(*t, 3));
    }
    // Sorting first lets repeats go in one pass, even for an all-keyframe video of hours.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

QList<double> probe_keyframes(const QString& filepath, const QString& ffmpeg_path)
{
    return probe_keyframes(filepath, ffmpeg_path, KEYFRAME_TIMEOUT_MS);
}

QList<double> probe_keyframes(const QString& filepath, const QString& ffmpeg_path,
                              int timeout_ms)
{
    if (ffmpeg_path.isEmpty())
        return {};
    const QString key = folded_absolute_path(filepath);
    if (auto cached = cached_keyframes(key))
        return *cached;

    const QStringList args{
        QStringLiteral("-v"),    QStringLiteral("info"), QStringLiteral("-skip_frame"),
        QStringLiteral("nokey"), QStringLiteral("-i"),   filepath,
        QStringLiteral("-an"),   QStringLiteral("-vsync"), QStringLiteral("0"),
        QStringLiteral("-vf"),   QStringLiteral("showinfo"), QStringLiteral("-f"),
        QStringLiteral("null"),  QStringLiteral("-")};
    const RunResult r = run_whole(ffmpeg_path, args, Capture::stderr_only, timeout_ms);
    // A run that never started or was stopped at its time-out is tried again next time; FFmpeg
    // failing on the file itself just prints no keyframes, and that answer is kept.
    if (r.end == RunEnd::failed_to_start || r.end == RunEnd::timed_out
        || r.end == RunEnd::aborted)
        return {};

    const QList<double> times = parse_keyframe_text(r.err);
    store_keyframes(key, times);
    return times;
}
