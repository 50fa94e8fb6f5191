#include "split/named_piece.h"

#include "engine/chapters.h"
#include "engine/ffmpeg_run.h"
#include "engine/media_streams.h"
#include "engine/packet_listing.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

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
// chapters replace) and other data streams a copy would leave out.
struct PieceStreams {
    QStringList in_proven;   // maps of the proven piece
    QStringList in_written;  // the same streams in the piece written again
};

std::optional<PieceStreams> piece_streams(const CutSettings& s, const QString& file)
{
    if (s.is_audio)
        return PieceStreams{{QStringLiteral("0:a")}, {QStringLiteral("0:a")}};
    const std::optional<MediaInfo> info = probe_media_info(file, s.ffmpeg_path);
    if (!info || info->streams.isEmpty())
        return std::nullopt;
    PieceStreams out;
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

QStringList rewrite_args(const CutSettings& s, int n, const NamedPieceNeeds& needs, const PieceStreams& streams,
                         const QString& file, const QString& chapters_file, const QString& scratch)
{
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                     QStringLiteral("-i"), file};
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
    if (needs.tags)
        args << piece_metadata_args(s, n);
    args << scratch;
    return args;
}

// Whether the piece written again holds the proven piece's packets, each with the same times,
// size and checksum. Only the streams both have are listed: the cover is the new one.
std::optional<QString> packets_differ(const CutSettings& s, const PieceStreams& streams,
                                      const QString& proven, const QString& written)
{
    const std::optional<PacketListing> a = list_packets(proven, s.ffmpeg_path, streams.in_proven);
    const std::optional<PacketListing> b = list_packets(written, s.ffmpeg_path, streams.in_written);
    if (!a || !b)
        return QStringLiteral("无法列出数据包");
    if (a->packets.size() != b->packets.size())
        return QStringLiteral("重写后的数据包与切好的片段不符");
    // An MP4 written again gives each stream's last packet its whole length: a copy cut inside a
    // sound frame had told less. Every other length, and every time, size and checksum, stays.
    QHash<int, qsizetype> last_of_stream;
    for (qsizetype i = 0; i < a->packets.size(); ++i)
        last_of_stream[a->packets.at(i).stream] = i;
    for (qsizetype i = 0; i < a->packets.size(); ++i) {
        const ListedPacket& x = a->packets.at(i);
        const ListedPacket& y = b->packets.at(i);
        const bool last = last_of_stream.value(x.stream) == i;
        if (x.stream != y.stream || x.dts != y.dts || x.pts != y.pts || x.size != y.size
            || x.hash != y.hash || (!last && x.duration != y.duration))
            return QStringLiteral("重写后的数据包与切好的片段不符");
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

std::optional<QString> rewrite(const CutSettings& s, int n, const NamedPieceNeeds& needs,
                               const QString& file, const QString& chapters_file, const QString& scratch)
{
    const std::optional<PieceStreams> streams = piece_streams(s, file);
    if (!streams)
        return QStringLiteral("无法读取片段的流");
    const RunResult r = run_whole(s.ffmpeg_path, rewrite_args(s, n, needs, *streams, file, chapters_file, scratch),
                                  Capture::stderr_only, finish_timeout_ms(file));
    if (!r.exited() || r.exit_code != 0 || QFileInfo(scratch).size() <= 0)
        return r.err.trimmed().isEmpty() ? r.error : r.err.trimmed();
    if (const std::optional<QString> why = packets_differ(s, *streams, file, scratch))
        return why;
    QFile::remove(file);
    if (!QFile::rename(scratch, file))
        return QStringLiteral("无法改名：") + scratch;
    return std::nullopt;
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

std::optional<QString> finish_named_piece(const CutSettings& s, int n, bool copied,
                                          const Segment& range, const QString& file,
                                          const QString& scratch)
{
    const NamedPieceNeeds needs = named_piece_needs(s, n, copied, range);
    if (!needs.any() || scratch.isEmpty())
        return std::nullopt;
    QString chapters_file;
    if (needs.chapters) {
        const QList<Chapter> inside = chapters_within(s.source_chapters, range.start, range.end);
        if (!inside.isEmpty()) {
            chapters_file = scratch + QStringLiteral(".ffmeta");
            QFile f(chapters_file);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || f.write(ffmetadata_chapters_text(inside).toUtf8()) < 0 || !f.flush())
                return failure_line(needs, QStringLiteral("无法写入临时文件：") + chapters_file);
        }
    }
    const std::optional<QString> error = rewrite(s, n, needs, file, chapters_file, scratch);
    QFile::remove(scratch);
    if (!chapters_file.isEmpty())
        QFile::remove(chapters_file);
    if (error)
        return failure_line(needs, *error);
    return std::nullopt;
}
