/*
 * Decides whether a source can be smart cut, then turns one or more FFmpeg runs into a single list
 * of its video packets in decoding order. smart_cut_support comes first: the codec entry it finds
 * steers the listing, and without one list_smart_cut_source returns none. A whole file goes
 * through one run, while windows are spread over parallel runs whose streams must share a time
 * base before they are joined. A run writes its packets to standard output and, where the codec
 * has IDR unit types, a second listing to a scratch file. with_windows_of widens such a result by
 * another.
 */
#include "split/smart/smart_cut_source.h"

#include "engine/ffmpeg_run.h"
#include "engine/keyframes.h"
#include "engine/text_format.h"

#include <QFile>

#include <algorithm>
#include <future>
#include <vector>

namespace {

// The join kind set here also decides which extensions container_holds accepts. The VP8 and VP9
// entries leave both unit strings empty, which turns off the delimiter filter and the separate IDR
// listing, so their clean_keys stay unset.
std::optional<SmartCodec> codec_for(const QString& codec)
{
    if (codec == QLatin1String("h264"))
        return SmartCodec{codec, QStringLiteral("libx264"), SmartJoin::mpegts, clean_entry_units(codec), QStringLiteral("9")};
    if (codec == QLatin1String("hevc"))
        return SmartCodec{codec, QStringLiteral("libx265"), SmartJoin::mpegts, clean_entry_units(codec), QStringLiteral("35")};
    if (codec == QLatin1String("vp9"))
        return SmartCodec{codec, QStringLiteral("libvpx-vp9"), SmartJoin::webm, QString(), QString()};
    if (codec == QLatin1String("vp8"))
        return SmartCodec{codec, QStringLiteral("libvpx"), SmartJoin::webm, QString(), QString()};
    return std::nullopt;
}

// Matroska passes for both join kinds. Beyond it the two sets don't overlap: VP9 in mp4 is
// refused, and so is H.264 in webm.
bool container_holds(const QString& ext, SmartJoin join)
{
    const QString e = ext.toLower();
    if (e == QLatin1String("mkv"))
        return true;
    if (join == SmartJoin::webm)
        return e == QLatin1String("webm");
    return e == QLatin1String("mp4") || e == QLatin1String("mov") || e == QLatin1String("m4v");
}

}  // namespace

// Codec, stream and time base come from `have`. Packets and IDR times are merged as raw tick
// counts without conversion, so both listings must be of the same source on the same time base.
SmartCutSource with_windows_of(const SmartCutSource& have, const SmartCutSource& more)
{
    SmartCutSource out = have;
    out.packets = merge_listed_packets(have.packets, more.packets);
    out.windows += more.windows;
    // `more` may lie before or between the windows already held, so the order by start has to be
    // restored. Windows that overlap stay separate entries.
    std::sort(out.windows.begin(), out.windows.end(),
              [](const SourceWindow& a, const SourceWindow& b) { return a.from < b.from; });
    out.holds_file_start = have.holds_file_start || more.holds_file_start;
    out.reorder_depth = std::max(have.reorder_depth, more.reorder_depth);
    if (out.clean_keys && more.clean_keys)
        out.clean_keys->unite(*more.clean_keys);
    return out;
}

// For each picture, counts the earlier packets that have a later pts, and keeps the highest count.
// Decoding order 0, 4, 2, 1, 3 gives 2: when 1 is reached, both 4 and 2 have been decoded but are
// shown after it. A list without reordering, or an empty one, gives 0, and the window caps the
// result at 16.
int reorder_depth(const QList<ListedPacket>& video)
{
    // Only the last few pictures can be shown after a later one in any real stream; a window of
    // 16 (H.264's largest picture buffer) keeps this linear.
    constexpr qsizetype WINDOW = 16;
    int depth = 0;
    for (qsizetype i = 0; i < video.size(); ++i) {
        int later = 0;
        for (qsizetype j = std::max<qsizetype>(0, i - WINDOW); j < i; ++j)
            later += video.at(j).pts > video.at(i).pts;
        depth = std::max(depth, later);
    }
    return depth;
}

QString delimiter_filter(const SmartCodec& codec)
{
    // An empty unit type must give an empty filter string, not a filter without types. For H.264
    // the result is "filter_units=remove_types=9".
    if (codec.delimiter_unit.isEmpty())
        return QString();
    return QStringLiteral("filter_units=remove_types=") + codec.delimiter_unit;
}

SmartCutSupport smart_cut_support(const MediaInfo& info, const QString& ext)
{
    // `codec` is set on the last step only, so a result holds either a codec or a reason. `video`
    // may be filled in beside a reason, once a stream was found.
    SmartCutSupport out;
    for (const MediaStream& st : info.streams) {
        // Cover art is stored as a video stream too; without the second test a file with a cover
        // could be judged by that still image.
        if (st.kind == StreamKind::video && !st.attached_picture) {
            out.video = st;
            break;
        }
    }
    if (out.video.codec.isEmpty()) {
        out.reason = QStringLiteral("没有视频画面");
        return out;
    }
    const std::optional<SmartCodec> codec = codec_for(out.video.codec);
    if (!codec) {
        out.reason = QStringLiteral("视频编码 ") + out.video.codec + QStringLiteral(" 不支持");
        return out;
    }
    if (!container_holds(ext, codec->join)) {
        out.reason = ext.toUpper() + QStringLiteral(" 格式不支持 ") + codec->codec
                     + QStringLiteral(" 的智能剪切");
        return out;
    }
    out.codec = codec;
    return out;
}

namespace {

// The inputs of a windowed listing: the source once per window, sought to the keyframe before its
// start and read up to its end, on the source's own timeline ("-copyts").
QStringList window_inputs(const QString& source, const QList<SourceWindow>& windows, double source_start)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-copyts")};
    for (const SourceWindow& w : windows) {
        // FFmpeg counts an input's -ss from the file's start.
        args << QStringLiteral("-ss") << fixed_decimal(w.from - source_start, 6);
        // -t is a length, not an end time, and placed before -i it limits what is read from this
        // input. With a source start of 1.4, a window from 10 to 20 becomes "-ss 8.6 -t 10". An
        // open window gets no -t and reads to the end.
        if (w.to)
            args << QStringLiteral("-t") << fixed_decimal(*w.to - w.from, 6);
        args << QStringLiteral("-i") << source;
    }
    return args;
}

// Capital V selects video streams that are not attached pictures. Output stream i belongs to
// window i of the run, which list_windows relies on when it sorts the streams back.
QStringList window_maps(const QList<SourceWindow>& windows)
{
    QStringList maps;
    for (qsizetype i = 0; i < windows.size(); ++i)
        maps << QString::number(i) + QStringLiteral(":V:0");
    return maps;
}

// What one FFmpeg run listed: every packet of its inputs' pictures (one stream per window, or the
// whole file's), and, for H.264 and HEVC, its IDR pictures' presentation times.
struct RunListing {
    PacketListing packets;
    std::optional<QSet<qint64>> clean_keys;
};

// One read of the file (or of `windows`, each an input of its own) gives both listings: every
// packet on standard output and, for H.264 and HEVC, the IDR pictures alone in `keys_listing` (only
// packets that hold a picture of these unit types come through the filter).
std::optional<RunListing> run_listing(const QString& source, const QString& ffmpeg_path, const SmartCodec& codec,
                                      const QString& keys_listing, const std::atomic_bool* abort,
                                      const QList<SourceWindow>& windows, double source_start)
{
    const QStringList video{QStringLiteral("0:V:0")};
    const QStringList maps = windows.isEmpty() ? video : window_maps(windows);
    QStringList args{QStringLiteral("-y")};
    if (windows.isEmpty())
        args << packet_listing_args(source, video, delimiter_filter(codec));
    else
        args << window_inputs(source, windows, source_start)
             << packet_listing_output(maps, delimiter_filter(codec), QStringLiteral("-"));
    const bool idr = !codec.idr_units.isEmpty();
    // FFmpeg's -map applies to the output that follows it, so this second output needs the same
    // maps again. Its streams thus match those of the first output.
    if (idr) {
        for (const QString& m : maps)
            args << QStringLiteral("-map") << m;
        args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-bsf:v")
             << QStringLiteral("filter_units=pass_types=") + codec.idr_units << QStringLiteral("-f")
             << QStringLiteral("framecrc") << keys_listing;
    }
    RunResult r;
    {
        const AbortScope scope(abort);
        r = run_whole(ffmpeg_path, args, Capture::stdout_only, -1);
    }
    QString keys_text;
    // The scratch file is read and removed before the exit code is looked at, so that a failed or
    // killed run doesn't leave it behind.
    if (idr) {
        QFile f(keys_listing);
        if (f.open(QIODevice::ReadOnly))
            keys_text = QString::fromUtf8(f.readAll());
        f.close();
        QFile::remove(keys_listing);
    }
    if (!r.exited() || r.exit_code != 0)
        return std::nullopt;
    std::optional<PacketListing> all = parse_packet_listing(r.out);
    if (!all)
        return std::nullopt;
    RunListing out{*all, std::nullopt};
    if (idr) {
        const std::optional<PacketListing> keys = parse_packet_listing(keys_text);
        if (!keys)
            return std::nullopt;
        // The times of all the run's windows go into one set, since a picture is looked up by its
        // pts and not by its window. An IDR picture that two windows share is simply held once.
        QSet<qint64> times;
        for (const ListedPacket& p : keys->packets)
            times.insert(p.pts);
        out.clean_keys = times;
    }
    return out;
}

// The scratch file of run `n`'s IDR listing, beside `keys_listing`.
QString keys_listing_of(const QString& keys_listing, int n)
{
    const qsizetype dot = keys_listing.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? keys_listing + QString::number(n)
                   : keys_listing.left(dot) + QString::number(n) + keys_listing.mid(dot);
}

// The common form of both ways of listing: one stream on one time base, whether it came from a
// single read or from several windows.
struct Listed {
    TimeBase tb;
    QList<ListedPacket> packets;
    std::optional<QSet<qint64>> clean_keys;
};

// The windows listed by up to smart_listing_runs() FFmpeg runs side by side, consecutive windows
// sharing a run when there are more, and joined in decoding order.
std::optional<Listed> list_windows(const QString& source, const QString& ffmpeg_path, const SmartCodec& codec,
                                   const QString& keys_listing, const std::atomic_bool* abort,
                                   const QList<SourceWindow>& windows, double source_start)
{
    // Never more runs than windows, so no group is empty.
    const qsizetype runs = std::min<qsizetype>(smart_listing_runs(), windows.size());
    std::vector<std::future<std::optional<RunListing>>> listing;
    QList<QList<SourceWindow>> groups;
    for (qsizetype g = 0; g < runs; ++g) {
        // Integer division spreads the windows evenly without losing one: 10 windows over 4 runs
        // start at 0, 2, 5 and 7, which gives groups of 2, 3, 2 and 3.
        const qsizetype first = g * windows.size() / runs;
        groups << windows.mid(first, (g + 1) * windows.size() / runs - first);
        // `g` and the group are captured by value, because the loop moves on and `groups` grows
        // while the thread runs. The rest is captured by reference, which holds because the
        // futures are waited for before this function returns.
        listing.push_back(std::async(std::launch::async, [&, g, group = groups.last()] {
            return run_listing(source, ffmpeg_path, codec, keys_listing_of(keys_listing, static_cast<int>(g)), abort,
                               group, source_start);
        }));
    }
    Listed out;
    QList<QList<ListedPacket>> per_window;
    bool all_listed = true;
    // A failed run is noted instead of returned on at once, so every future is collected. Going
    // through the runs in order keeps `per_window` in step with `windows`; a gap left by a failure
    // does no harm, as `all_listed` stops the work before the join.
    for (qsizetype g = 0; g < runs; ++g) {
        const std::optional<RunListing> r = listing.at(static_cast<std::size_t>(g)).get();
        all_listed = all_listed && r;
        if (!r)
            continue;
        // Every window's stream on one time base.
        for (int i = 0; i < groups.at(g).size(); ++i) {
            // value() gives a default time base for a stream that isn't there, so contains() is
            // what detects a window without one. The first stream sets the base the others are
            // compared with.
            const TimeBase tb = r->packets.time_bases.value(i);
            const bool same = per_window.isEmpty() || (tb.num == out.tb.num && tb.den == out.tb.den);
            all_listed = all_listed && r->packets.time_bases.contains(i) && same;
            out.tb = tb;
            per_window << r->packets.of_stream(i);
        }
        // The first set found is taken over and later ones are added to it. For codecs without IDR
        // unit types it stays unset, which differs from an empty set: listed, but no IDR picture
        // found.
        if (r->clean_keys && out.clean_keys)
            out.clean_keys->unite(*r->clean_keys);
        else if (r->clean_keys)
            out.clean_keys = r->clean_keys;
    }
    if (!all_listed)
        return std::nullopt;
    const std::optional<QList<ListedPacket>> joined = join_window_packets(windows, per_window, out.tb);
    if (!joined)
        return std::nullopt;
    out.packets = *joined;
    return out;
}

}  // namespace

std::optional<SmartCutSource> list_smart_cut_source(const QString& source, const QString& ffmpeg_path,
                                                    const SmartCutSupport& support,
                                                    const QString& keys_listing,
                                                    const std::atomic_bool* abort,
                                                    const QList<SourceWindow>& windows,
                                                    double source_start)
{
    if (!support.codec)
        return std::nullopt;
    const SmartCodec& codec = *support.codec;
    std::optional<Listed> listed;
    if (windows.isEmpty()) {
        // The whole file is one input with one mapped stream, so only stream 0 counts, and the
        // scratch file keeps its plain name.
        if (const std::optional<RunListing> r =
                run_listing(source, ffmpeg_path, codec, keys_listing, abort, windows, source_start);
            r && r->packets.time_bases.contains(0)) {
            listed = Listed{r->packets.time_bases.value(0), r->packets.of_stream(0), r->clean_keys};
        }
    } else {
        listed = list_windows(source, ffmpeg_path, codec, keys_listing, abort, windows, source_start);
    }
    // A listing without packets counts as failed, so a returned source holds at least one.
    if (!listed || listed->packets.isEmpty())
        return std::nullopt;
    SmartCutSource out;
    out.codec = codec;
    out.video = support.video;
    out.tb = listed->tb;
    out.packets = listed->packets;
    out.windows = windows;
    // Looking at the first window alone relies on `windows` being in order of start.
    out.holds_file_start = windows.isEmpty() || windows.first().file_start;
    out.reorder_depth = reorder_depth(out.packets);
    out.clean_keys = listed->clean_keys;
    return out;
}
