#include "split/named_piece.h"

#include "engine/chapters.h"
#include "engine/ffmpeg_run.h"
#include "engine/media_streams.h"
#include "engine/packet_listing.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>

namespace {

// A piece is read and written at disk speed: a minute, and a second for every 10 MB it holds.
int finish_timeout_ms(const QString& file)
{
    constexpr qint64 bytes_per_second = 10LL * 1024 * 1024;
    return 60000 + static_cast<int>(std::min<qint64>(QFileInfo(file).size() / bytes_per_second, 7200) * 1000);
}

bool ext_in(const CutSettings& s, std::initializer_list<const char*> exts)
{
    const QString ext = s.ext.toLower();
    for (const char* e : exts) {
        if (ext == QLatin1String(e))
            return true;
    }
    return false;
}

// Containers whose files keep a title tag that a stream copy written again gives them. (MPEG
// streams have nowhere to put one; 3GP drops it.)
bool video_keeps_title(const CutSettings& s)
{
    return ext_in(s, {"mkv", "webm", "mp4", "m4v", "mov", "avi", "flv", "wmv"});
}

// Containers whose files keep chapters as FFmpeg writes them. (Ogg's are written up to a second
// late, so they are left alone.)
bool keeps_chapters(const CutSettings& s)
{
    return ext_in(s, {"mkv", "webm", "mp4", "m4v", "mov", "3gp", "wmv", "mp3", "m4a", "wma"});
}

// The source's cover picture, when it has one and the piece's container holds one.
std::optional<int> cover_stream(const CutSettings& s)
{
    if (!s.is_audio || !s.source_info || !ext_in(s, {"flac", "mp3", "m4a"}))
        return std::nullopt;
    for (const MediaStream& st : s.source_info->streams) {
        if (st.kind == StreamKind::video && st.attached_picture)
            return st.index;
    }
    return std::nullopt;
}

// The streams of a piece that are written again, as maps of the piece: a sound piece's sound;
// every stream of a video piece but an MP4's chapter track (a data stream of text, which the new
// chapters replace) and other data streams a copy would leave out. The first sound stream's
// sample rate comes with them.
struct PieceStreams {
    QStringList in_proven;   // maps of the proven piece
    QStringList in_written;  // the same streams in the piece written again
    int sample_rate = 0;     // of the first sound stream, when it has one
};

std::optional<PieceStreams> piece_streams(const CutSettings& s, const QString& file)
{
    const std::optional<MediaInfo> info = probe_media_info(file, s.ffmpeg_path);
    if (!info || info->streams.isEmpty())
        return std::nullopt;
    PieceStreams out;
    for (const MediaStream& st : info->streams) {
        if (st.kind == StreamKind::audio && out.sample_rate == 0)
            out.sample_rate = st.sample_rate;
    }
    if (s.is_audio) {
        out.in_proven = out.in_written = QStringList{QStringLiteral("0:a")};
        return out;
    }
    for (const MediaStream& st : info->streams) {
        const bool kept = st.kind == StreamKind::data ? st.tag == QLatin1String("tmcd")
                                                      : st.kind != StreamKind::unknown;
        if (!kept)
            continue;
        out.in_written << QStringLiteral("0:") + QString::number(out.in_proven.size());
        out.in_proven << QStringLiteral("0:") + QString::number(st.index);
    }
    return out;
}

// What the piece is written again with, beside its own streams.
struct Rewrite {
    const NamedPieceNeeds& needs;
    QString chapters_file;  // empty: no chapters
    qint64 movie_timescale = 0;
};

QStringList rewrite_args(const CutSettings& s, int n, const Rewrite& w, const PieceStreams& streams,
                         const QString& file, const QString& scratch)
{
    const NamedPieceNeeds& needs = w.needs;
    const QString& chapters_file = w.chapters_file;
    // The piece's timestamps are kept as they are, to be compared packet by packet.
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-copyts"), QStringLiteral("-i"), file};
    int inputs = 1;
    const int cover_input = needs.cover ? inputs++ : -1;
    if (needs.cover)
        args << QStringLiteral("-i") << s.source;
    const int chapters_input = chapters_file.isEmpty() ? -1 : inputs++;
    if (chapters_input > 0)
        args << QStringLiteral("-f") << QStringLiteral("ffmetadata") << QStringLiteral("-i") << chapters_file;
    for (const QString& map : streams.in_proven)
        args << QStringLiteral("-map") << map;
    if (needs.cover) {
        args << QStringLiteral("-map")
             << QString::number(cover_input) + QLatin1Char(':') + QString::number(*cover_stream(s))
             << QStringLiteral("-disposition:v:0") << QStringLiteral("attached_pic");
    }
    // Chapters come from the piece itself unless it needs others (-1: none): left to itself,
    // FFmpeg would take the whole source's from the input that gives the cover.
    args << QStringLiteral("-map_chapters") << QString::number(needs.chapters ? chapters_input : 0);
    args << QStringLiteral("-c") << QStringLiteral("copy");
    if (w.movie_timescale > 0)
        args << QStringLiteral("-movie_timescale") << QString::number(w.movie_timescale);
    if (needs.tags)
        args << piece_metadata_args(s, n);
    args << scratch;
    // The same run lists the packets it read, on its standard output: the proven piece's.
    for (const QString& map : streams.in_proven)
        args << QStringLiteral("-map") << map;
    args << QStringLiteral("-c") << QStringLiteral("copy") << QStringLiteral("-f") << QStringLiteral("framecrc")
         << QStringLiteral("-");
    return args;
}

// An MP4 tells where a stream starts after the piece's start by an edit in the movie's time
// scale, a millisecond by default: written again so, a sound stream that began 22.99 ms in would
// begin at 22 ms. In the sound's own time scale (its sample rate) the start stays where it was.
qint64 movie_timescale(const CutSettings& s, const PieceStreams& streams)
{
    return ext_in(s, {"mp4", "m4v", "mov", "m4a", "3gp"}) ? streams.sample_rate : 0;
}

// Whether the piece written again holds the proven piece's packets, each with the same times,
// size and checksum. Only the streams both have are listed: the cover is the new one.
std::optional<QString> packets_differ(const PacketListing& a, const PacketListing& b)
{
    const QString differ = QStringLiteral("重写后的数据包与切好的片段不符");
    if (a.packets.size() != b.packets.size() || a.time_bases.keys() != b.time_bases.keys())
        return differ;
    // Each stream on its own: two files may interleave their streams differently. An MP4 written
    // again gives a stream's last packet a length of its own reckoning: a copy cut inside a sound
    // frame had told another. Every other length, and every time, size and checksum, stays.
    for (const int stream : a.time_bases.keys()) {
        const QList<ListedPacket> x = a.of_stream(stream);
        const QList<ListedPacket> y = b.of_stream(stream);
        if (x.size() != y.size())
            return differ;
        for (qsizetype i = 0; i < x.size(); ++i) {
            const bool last = i + 1 == x.size();
            if (x[i].dts != y[i].dts || x[i].pts != y[i].pts || x[i].size != y[i].size
                || x[i].hash != y[i].hash || (!last && x[i].duration != y[i].duration))
                return differ;
        }
    }
    return std::nullopt;
}

// "  无法写入片段的标签、封面和章节：…", naming what the piece was to get.
QString failure_line(const NamedPieceNeeds& needs, const QString& error)
{
    QStringList what;
    if (needs.tags)
        what << QStringLiteral("标签");
    if (needs.cover)
        what << QStringLiteral("封面");
    if (needs.chapters)
        what << QStringLiteral("章节");
    QString joined = what.takeLast();
    if (!what.isEmpty())
        joined = what.join(QStringLiteral("、")) + QStringLiteral("和") + joined;
    return QStringLiteral("  无法写入片段的") + joined + QStringLiteral("：") + error;
}

// Writes the piece again into `scratch` and proves it; the reason when it is not to be used.
std::optional<QString> rewrite(const CutSettings& s, int n, Rewrite& w, const QString& file,
                               const QString& scratch)
{
    const std::optional<PieceStreams> streams = piece_streams(s, file);
    if (!streams)
        return QStringLiteral("无法读取片段的流");
    w.movie_timescale = movie_timescale(s, *streams);
    const RunResult r = run_whole(s.ffmpeg_path, rewrite_args(s, n, w, *streams, file, scratch),
                                  Capture::both, finish_timeout_ms(file));
    if (!r.exited() || r.exit_code != 0 || QFileInfo(scratch).size() <= 0)
        return r.err.trimmed().isEmpty() ? r.error : r.err.trimmed().section(QLatin1Char('\n'), -1).trimmed();
    const std::optional<PacketListing> proven = parse_packet_listing(r.out);
    const std::optional<PacketListing> written = list_packets(scratch, s.ffmpeg_path, streams->in_written);
    if (!proven || !written)
        return QStringLiteral("无法列出数据包");
    return packets_differ(*proven, *written);
}

}  // namespace

NamedPieceNeeds named_piece_needs(const CutSettings& s, int n, bool copied, const Segment& range)
{
    NamedPieceNeeds out;
    if (s.mode != SplitMode::list)
        return out;
    out.tags = copied && (s.is_audio || video_keeps_title(s)) && !piece_metadata_args(s, n).isEmpty();
    out.cover = cover_stream(s).has_value();
    // A copy holds no chapters to take away; an encode may hold some that run past its end.
    if (!s.list_from_chapters && !s.source_chapters.isEmpty() && keeps_chapters(s)) {
        out.chapters = !copied || !chapters_within(s.source_chapters, range.start, range.end).isEmpty();
    }
    return out;
}

NamedPieceFinish finish_named_piece(const CutSettings& s, int n, bool copied, const Segment& range,
                                    const QString& file, const QString& scratch)
{
    const NamedPieceNeeds needs = named_piece_needs(s, n, copied, range);
    if (!needs.any() || scratch.isEmpty())
        return {};
    Rewrite w{needs, {}, 0};
    const QList<Chapter> inside = chapters_within(s.source_chapters, range.start, range.end);
    std::optional<QString> error;
    if (needs.chapters && !inside.isEmpty()) {
        w.chapters_file = scratch + QStringLiteral(".ffmeta");
        QFile f(w.chapters_file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || f.write(ffmetadata_chapters_text(inside).toUtf8()) < 0 || !f.flush())
            error = QStringLiteral("无法写入临时文件：") + w.chapters_file;
    }
    if (!error)
        error = rewrite(s, n, w, file, scratch);
    if (!w.chapters_file.isEmpty())
        QFile::remove(w.chapters_file);
    // The proven piece stays as it is when its copy is not to be used: it lacks only what the
    // copy was to add.
    if (error) {
        QFile::remove(scratch);
        return {failure_line(needs, *error) + QStringLiteral("（片段照原样保留）"), true};
    }
    QFile::remove(file);
    if (!QFile::rename(scratch, file)) {
        QFile::remove(scratch);
        return {failure_line(needs, QStringLiteral("无法改名：") + scratch), QFileInfo::exists(file)};
    }
    return {};
}
