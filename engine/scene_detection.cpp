#include "engine/scene_detection.h"

#include "engine/ffmpeg_run.h"
#include "engine/path_rules.h"
#include "engine/text_format.h"

#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

using SceneKey = std::pair<QString, double>;  // (normalised path, threshold)

// Every analysis of this run of the program, per file and threshold. Never cleared: a file is
// analysed again only at another sensitivity. The lock is held for a lookup or a store only,
// never while FFmpeg runs.
QMutex _scene_cache_lock;
QHash<SceneKey, QList<double>> _scene_cache;

std::optional<QList<double>> cached_cuts(const SceneKey& key)
{
    QMutexLocker locker(&_scene_cache_lock);
    const auto it = _scene_cache.constFind(key);
    if (it == _scene_cache.constEnd())
        return std::nullopt;
    return *it;
}

void store_cuts(const SceneKey& key, const QList<double>& cuts)
{
    QMutexLocker locker(&_scene_cache_lock);
    _scene_cache.insert(key, cuts);
}

// One diagnostic line on the program's standard error, written at once.
void write_diagnostic(const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

void write_failure(const QString& description)
{
    write_diagnostic(QStringLiteral("[关键帧检测] 异常: ") + description);
}

}  // namespace

double scene_threshold(const QString& sensitivity)
{
    if (sensitivity == QLatin1String("low"))
        return 0.45;
    if (sensitivity == QLatin1String("high"))
        return 0.25;
    return 0.35;
}

QList<double> filter_scene_times(QList<double> raw_times)
{
    std::sort(raw_times.begin(), raw_times.end());
    QList<double> cuts;
    double last_kept = -100.0;
    for (const double t : raw_times) {
        if (t < 0.5 || t - last_kept < 1.0)
            continue;
        cuts.append(round_decimals(t, 2));
        last_kept = t;
    }
    return cuts;
}

QString scene_cache_key_text(const QString& path, PathRules rules)
{
    return rules == PathRules::windows ? normalize_windows_path(path)
                                       : normalize_native_path(path);
}

QList<double> detect_scene_changes(const QString& filepath, const QString& ffmpeg_path,
                                   const QString& sensitivity, int timeout_ms)
{
    const double threshold = scene_threshold(sensitivity);
    const SceneKey key{scene_cache_key_text(filepath), threshold};
    if (auto cached = cached_cuts(key))
        return *cached;

    if (ffmpeg_path.isEmpty()) {
        write_failure(QStringLiteral("no ffmpeg engine to run"));
        return {};
    }

    const QString th = shortest_decimal(threshold);
    const QString filter =
        QStringLiteral("select=gt(scene\\,%1),scale=640:-1,showinfo").arg(th);
    const QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-i"), filepath,
                           QStringLiteral("-an"),          QStringLiteral("-sn"),
                           QStringLiteral("-vf"),          filter,
                           QStringLiteral("-f"),           QStringLiteral("null"),
                           QStringLiteral("-")};

    static const QRegularExpression pts_re(QStringLiteral(R"(pts_time:(\d+(?:\.\d+)?))"));
    QList<double> raw;
    const RunResult r = run_streamed(ffmpeg_path, args, [&raw](const QString& line) {
        const QRegularExpressionMatch m = pts_re.match(line);
        if (!m.hasMatch())
            return;
        if (const auto t = parse_ascii_double(m.capturedView(1)))
            raw.append(*t);
    }, nullptr, timeout_ms);
    // The exit code says nothing here: FFmpeg that cannot read the file simply prints no times.
    // Only a run that never started (or was stopped) is a failure, and it leaves no cache entry.
    if (r.end == RunEnd::failed_to_start || r.end == RunEnd::aborted) {
        write_failure(r.error);
        return {};
    }
    if (r.end == RunEnd::timed_out) {
        write_failure(r.error);
        throw std::runtime_error(
            QStringLiteral("画面分析 %1 秒仍未结束，已停止").arg(timeout_ms / 1000).toStdString());
    }

    const QList<double> cuts = filter_scene_times(raw);
    store_cuts(key, cuts);
    write_diagnostic(QStringLiteral("[关键帧检测] 文件: %1 | 灵敏度: %2(阈值%3) | 检测到 %4 个场景切换点")
                         .arg(QFileInfo(filepath).fileName(), sensitivity, th,
                              QString::number(cuts.size())));
    return cuts;
}
