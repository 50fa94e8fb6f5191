#include "engine/keyframe_windows.h"

#include "engine/ffmpeg_run.h"
#include "engine/keyframes.h"
#include "engine/media_streams.h"

#include <QThread>

#include <algorithm>
#include <exception>

namespace {

// A window's reading ends where FFmpeg's own idea of the file's start puts its end, and with the
// short look at the file that spares decoding a picture per window (see keyframe_window_args)
// that idea may be a little earlier than the header's: the last half second is not counted as
// listed.
constexpr double END_GUARD = 0.5;

QString seconds_arg(double t)
{
    return QString::number(std::max(0.0, t), 'f', 6);
}

bool settles_all(const KeyframeListing& listing, const QList<double>& cuts)
{
    // Fewer than two keyframes is an answer only the whole listing may give.
    if (listing.times.size() < 2)
        return false;
    return std::all_of(cuts.cbegin(), cuts.cend(), [&](double c) { return listing.settles(c); });
}

// Lists the windows in runs side by side (see keyframe_window_runs); none when a run fails or its
// listing is unclear.
std::optional<KeyframeListing> list_windows(const QString& filepath, const QString& ffmpeg_path,
                                            const MediaInfo& header,
                                            const QList<KeyframeWindow>& windows)
{
    const QString clean_units = clean_entry_units(listed_video_codec(header));
    const QList<QList<KeyframeWindow>> groups = keyframe_window_runs(windows, QThread::idealThreadCount());
    QList<QStringList> runs;
    for (const QList<KeyframeWindow>& group : groups)
        runs << keyframe_window_args(filepath, header, group, clean_units);
    QList<RunResult> results;  // no more than MAX_WINDOW_RUNS at a time
    for (qsizetype from = 0; from < runs.size(); from += MAX_WINDOW_RUNS)
        results << run_whole_side_by_side(ffmpeg_path, runs.mid(from, MAX_WINDOW_RUNS), Capture::stdout_only,
                                          KEYFRAME_TIMEOUT_MS);
    KeyframeListing found;
    for (qsizetype i = 0; i < results.size(); ++i) {
        const RunResult& r = results.at(i);
        if (!r.exited() || r.exit_code != 0)
            return std::nullopt;
        try {
            found.merge(parse_keyframe_windows(r.out, groups.at(i)));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return found;
}

}  // namespace

QList<QList<KeyframeWindow>> keyframe_window_runs(const QList<KeyframeWindow>& windows, int cores)
{
    const qsizetype n = windows.size();
    const qsizetype runs = std::max<qsizetype>((n + WINDOWS_PER_RUN - 1) / WINDOWS_PER_RUN,
                                               std::min<qsizetype>(n, std::clamp(cores, 1, MAX_WINDOW_RUNS)));
    QList<QList<KeyframeWindow>> groups;
    for (qsizetype r = 0; r < runs; ++r)
        groups << windows.mid(r * n / runs, (r + 1) * n / runs - r * n / runs);
    return groups;
}

QList<KeyframeWindow> keyframe_windows(const QList<double>& cuts, double duration, double after)
{
    QList<double> sorted = cuts;
    std::sort(sorted.begin(), sorted.end());
    QList<KeyframeWindow> windows;
    double span = 0;
    for (const double c : sorted) {
        const KeyframeWindow w{std::max(0.0, c - WINDOW_BEFORE_CUT), c + after};
        if (!windows.isEmpty() && w.from <= windows.last().to) {
            span += w.to - windows.last().to;
            windows.last().to = w.to;
        } else {
            span += w.to - w.from;
            windows.append(w);
        }
    }
    if (span > duration / 2)
        return {};
    return windows;
}

bool lists_keyframes_in_windows(const MediaInfo& header)
{
    // The demuxers that seek by an index and keep every presentation time after a seek. AVI
    // seeks by its index too, but loses the presentation times FFmpeg generates for it.
    // A Matroska file gets its index (Cues) when it is finished, with its length: one without a
    // length was written as a stream (or its recording broke off), and each window would be
    // sought by reading the file from its start.
    if (header.format == QLatin1String("matroska,webm"))
        return header.duration.has_value();
    return header.format == QLatin1String("mov,mp4,m4a,3gp,3g2,mj2");
}

QStringList keyframe_window_args(const QString& filepath, const MediaInfo& header,
                                 const QList<KeyframeWindow>& windows, const QString& clean_units)
{
    // The timestamps are kept as the file has them ("-copyts") and moved by the start the header
    // read found ("-itsoffset"): the time line of a run without seeking, which moves the start to
    // zero, with no second guess at the start by each input.
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-copyts")};
    // Opening an input looks at its first packets and decodes a picture, which costs more than the
    // window's reading in a file of big pictures. An MP4's index gives all a stream copy needs.
    const bool short_look = header.format.startsWith(QLatin1String("mov,mp4"));
    // FFmpeg ends an input's reading by its start, which a file may put before zero.
    const double negative_start = std::max(0.0, -header.start);
    for (const KeyframeWindow& w : windows) {
        if (short_look)
            args << QStringLiteral("-probesize") << QStringLiteral("32") << QStringLiteral("-analyzeduration")
                 << QStringLiteral("0");
        args << QStringLiteral("-fflags") << QStringLiteral("+genpts") << QStringLiteral("-itsoffset")
             << QString::number(-header.start, 'f', 6) << QStringLiteral("-ss") << seconds_arg(w.from)
             << QStringLiteral("-t") << seconds_arg(w.to - w.from + negative_start) << QStringLiteral("-i")
             << filepath;
    }
    for (qsizetype i = 0; i < windows.size(); ++i)
        args << QStringLiteral("-map") << QString::number(i) + QStringLiteral(":V:0");
    // The same packet filters as the whole listing (see keyframe_listing_args).
    QString filters = QStringLiteral("noise=drop=not(key)");
    if (!clean_units.isEmpty())
        filters += QStringLiteral(",filter_units=pass_types=") + clean_units;
    args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-bsf:v") << filters
         << QStringLiteral("-f") << QStringLiteral("framecrc") << QStringLiteral("-");
    return args;
}

KeyframeListing parse_keyframe_windows(const QString& listing, const QList<KeyframeWindow>& windows)
{
    const QList<QList<double>> streams = parse_keyframe_streams(listing, MissingPts::refuse);
    KeyframeListing found;
    for (qsizetype i = 0; i < windows.size() && i < streams.size(); ++i) {
        const QList<double>& times = streams.at(i);
        if (times.isEmpty())
            continue;  // settles nothing: where it starts is not known
        KeyframeListing window;
        window.times = times;
        // A window from the file's start has nothing before its first keyframe.
        const double from = windows.at(i).from > 0 ? times.first() : KeyframeStretch().from;
        window.stretches = {KeyframeStretch{from, windows.at(i).to - END_GUARD}};
        found.merge(window);
    }
    return found;
}

KeyframeListing probe_keyframes_near(const QString& filepath, const QString& ffmpeg_path,
                                     const MediaInfo& header, const QList<double>& cuts,
                                     double duration)
{
    if (ffmpeg_path.isEmpty())
        return {};
    const std::optional<KeyframeListing> cached = cached_keyframe_listing(filepath);
    if (cached && (cached->whole() || settles_all(*cached, cuts)))
        return *cached;

    if (lists_keyframes_in_windows(header)) {
        // Cuts the short windows leave open (keyframes far apart) get a wide window each.
        std::optional<KeyframeListing> known = cached;
        for (const double after : {WINDOW_AFTER_CUT, WIDE_WINDOW_AFTER_CUT}) {
            QList<double> open;
            for (const double c : cuts) {
                if (!known || !known->settles(c))
                    open << c;
            }
            const QList<KeyframeWindow> windows = keyframe_windows(open, duration, after);
            if (windows.isEmpty())
                break;
            const std::optional<KeyframeListing> listed = list_windows(filepath, ffmpeg_path, header, windows);
            if (!listed)
                break;
            known = remember_keyframe_listing(filepath, *listed);
            if (settles_all(*known, cuts))
                return *known;
        }
    }
    return KeyframeListing(probe_keyframes(filepath, ffmpeg_path, header));
}

KeyframesAhead list_keyframes_ahead(const QString& filepath, const QString& ffmpeg_path,
                                    const MediaInfo& header, const QList<double>& cuts, double duration)
{
    KeyframesAhead ahead{filepath, {}, {}, std::nullopt};
    if (ffmpeg_path.isEmpty() || !lists_keyframes_in_windows(header))
        return ahead;
    ahead.windows = keyframe_windows(cuts, duration);
    if (ahead.windows.isEmpty())
        return ahead;
    ahead.args = keyframe_window_args(filepath, header, ahead.windows, clean_entry_units(listed_video_codec(header)));
    ahead.listing = list_windows(filepath, ffmpeg_path, header, ahead.windows);
    return ahead;
}

bool keep_keyframes_ahead(const KeyframesAhead& ahead, const MediaInfo& fresh)
{
    if (!ahead.listing || !lists_keyframes_in_windows(fresh)
        || keyframe_window_args(ahead.filepath, fresh, ahead.windows, clean_entry_units(listed_video_codec(fresh)))
               != ahead.args)
        return false;
    remember_keyframe_listing(ahead.filepath, *ahead.listing);
    return true;
}
