#include "split/split_runner.h"

#include "engine/ffmpeg_run.h"
#include "engine/media_streams.h"
#include "engine/text_format.h"
#include "engine/time_size_text.h"
#include "split/encode_args.h"
#include "split/output_container.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr int TAIL_LINES = 12;        // lines of FFmpeg output kept for a failure report
constexpr int REPORTED_TAIL = 6;      // of which the last ones are logged
constexpr int REPORTED_CHARS = 160;   // each cut to this many characters

QString rstripped(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return s.left(n);
}

// Creates the folder with its missing parents; the system's error text when that fails.
std::optional<QString> make_folder(const QString& dir)
{
    std::error_code ec;
    const std::filesystem::path path(dir.toStdU16String());
    std::filesystem::create_directories(path, ec);
    if (!ec && !std::filesystem::is_directory(path, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec)
        return std::nullopt;
    return QString::fromLocal8Bit(ec.message()) + QStringLiteral(": ") + dir;
}

bool takes_part_in_copy_plan(const CutSettings& s, SegmentLabel label)
{
    return s.body_copy && label == SegmentLabel::body && s.mode != SplitMode::manual
           && s.mode != SplitMode::size;
}

QStringList mode_lines(const CutSettings& s, const QString& quality_name, int total)
{
    const QString tail =
        QStringLiteral(" | 格式: ") + s.ext.toUpper() + QStringLiteral(" | 质量: ") + quality_name;
    switch (s.mode) {
    case SplitMode::manual:
        return {QStringLiteral("模式: 手动分割（输出寻址-帧级精确）") + tail};
    case SplitMode::scene:
        return {QStringLiteral("模式: 关键帧分段（智能场景检测） | 共 ") + QString::number(total)
                    + QStringLiteral(" 个片段") + tail,
                QStringLiteral("检测逻辑: 画面差异超过灵敏度阈值即切断，切点多为视频关键帧(I帧)")};
    default:
        return {QStringLiteral("模式: ")
                + (s.fast_mode ? QStringLiteral("快速（流复制）") : QStringLiteral("高级（重编码）"))
                + tail};
    }
}

QString forced_reencode_line(const CutSettings& s)
{
    if (s.mode == SplitMode::manual)
        return QStringLiteral("⚠ 手动分割使用输出寻址，每段从0开始解码以保证帧级精确");
    if (s.mode == SplitMode::size)
        return QStringLiteral("⚠ 按大小分割需精确控制文件大小，使用重编码 + 目标码率");
    return QStringLiteral("⚠ 掐头去尾已启用，全部片段使用重编码（精确切割）");
}

QString segment_line(const Segment& seg, int n, int total, const QString& name, CutShape shape)
{
    QString prefix;
    if (seg.label == SegmentLabel::head)
        prefix = QStringLiteral("[片头] ");
    else if (seg.label == SegmentLabel::tail)
        prefix = QStringLiteral("[片尾] ");
    const QString note = shape == CutShape::stream_copy ? QStringLiteral(" (流拷贝-秒级)")
                                                        : QStringLiteral(" (重编码-精确切割)");
    return QStringLiteral("片段 ") + QString::number(n) + QLatin1Char('/') + QString::number(total)
           + QStringLiteral(": ") + prefix + format_time(seg.start) + QStringLiteral(" - ")
           + format_time(seg.end) + QStringLiteral(" (时长") + fixed_decimal(seg.duration(), 1)
           + QStringLiteral("s) -> ") + name + note;
}

// What became of one FFmpeg run.
enum class PieceEnd { done, failed, aborted };

struct PieceResult {
    PieceEnd end = PieceEnd::failed;
    QStringList log;
    bool empty = false;  // the run wrote nothing worth keeping: another way of seeking may do better
    RunReport report;    // what FFmpeg said about its output
};

// Gives the temporary file its final name, replacing a file of that name; the system's error
// text when that fails.
std::optional<QString> rename_into_place(const QString& from, const QString& to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), ec);
    if (!ec)
        return std::nullopt;
    return QString::fromLocal8Bit(ec.message());
}

// Whether a piece that FFmpeg wrote without complaint holds media. A re-encoded piece of a source
// whose streams are known must hold its pictures and its sound; the run's own report says so
// without another run, and only a question it leaves open costs a look at the piece. Other pieces
// count when they hold any stream for any time.
PieceProof check_written_piece(const CutSettings& s, bool reencoded, const PieceResult& run,
                               const QString& last_stats, const QString& temp_path)
{
    if (reencoded && (s.needs.video || s.needs.audio)) {
        const PieceProof proof = prove_piece(s.needs, run.report);
        if (proof != PieceProof::unknown)
            return proof;
        const std::optional<MediaInfo> piece = probe_media_info(temp_path, s.ffmpeg_path);
        return piece ? prove_piece(s.needs, *piece) : PieceProof::unknown;
    }
    // The run's own last statistics line already tells what was written: packets reaching past
    // 0 s and a size above 0 prove media without another FFmpeg run, which would cost as much as a
    // stream-copied cut itself. The header-only files show "time=00:00:00.00" and "size=0kB"
    // there; a time before 0 (a copy that started past the end keeps the last keyframe's
    // packets), "N/A" or no such line leave the question open, and only then is the piece opened
    // to look for a duration and a stream.
    const std::optional<OutputStats> stats = parse_output_stats(last_stats);
    if (stats && stats_show_media(*stats))
        return PieceProof::proven;
    const std::optional<MediaInfo> piece = probe_media_info(temp_path, s.ffmpeg_path);
    return piece && is_playable_media(*piece) ? PieceProof::proven : PieceProof::unknown;
}

// Runs one command for a piece. A failed piece's result ends without "  -> 失败!", which the caller
// adds once it has given up on the piece.
PieceResult run_piece(const QString& task_id, const CutSettings& s, const QStringList& command,
                      bool reencoded, const QString& temp_path, const QString& output_path,
                      double duration, ProgressStore& store, const std::atomic_bool* abort)
{
    QStringList tail;
    std::optional<int> last_pct;
    QString last_stats;  // the latest statistics line: at the end, the one about the whole output
    PieceResult out;
    const auto on_line = [&](const QString& line) {
        tail.append(rstripped(line));
        if (tail.size() > TAIL_LINES)
            tail.removeFirst();
        if (line.contains(QLatin1String("time=")) && line.contains(QLatin1String("size=")))
            last_stats = line;
        out.report.read(line);
        const std::optional<int> pct = progress_percent(line, duration);
        if (pct && pct != last_pct) {
            last_pct = pct;
            store.update(task_id, [&](ProgressRecord& r) { r.current_pct = *pct; });
        }
    };
    const RunResult run = run_streamed(command.first(), command.mid(1), on_line, abort);

    const auto add_tail = [&] {
        for (qsizetype i = qMax<qsizetype>(0, tail.size() - REPORTED_TAIL); i < tail.size(); ++i) {
            if (!tail.at(i).trimmed().isEmpty())
                out.log.append(QStringLiteral("    ") + left_chars(tail.at(i), REPORTED_CHARS));
        }
    };
    switch (run.end) {
    case RunEnd::exited:
        if (run.exit_code != 0) {
            out.log.append(QStringLiteral("  ffmpeg 返回码 ") + QString::number(run.exit_code)
                           + QStringLiteral("；最后输出："));
            add_tail();
            // FFmpeg gives up with "Output file is empty, nothing was encoded" when its seek found
            // nothing to cut.
            out.empty = tail.join(QLatin1Char('\n')).contains(QLatin1String("Output file is empty"));
        } else if (const QFileInfo info(temp_path); info.isFile() && info.size() > 0) {
            // An empty file is no piece, whatever the exit code says; nor is a file that holds no
            // stream or lasts no time (FFmpeg writes such a header when nothing was left to cut).
            const PieceProof proof = check_written_piece(s, reencoded, out, last_stats, temp_path);
            if (proof != PieceProof::proven) {
                out.empty = true;
                const QString why = proof_failure_line(proof);
                out.log.append(why.isEmpty() ? QStringLiteral("  输出文件不是有效的音视频（没有时长或没有流）") : why);
            } else if (const std::optional<QString> error = rename_into_place(temp_path, output_path)) {
                out.log.append(QStringLiteral("  无法把临时文件改成最终文件名：") + *error);
            } else {
                out.end = PieceEnd::done;
                out.log.append(QStringLiteral("  -> 成功 (")
                               + format_size(double(QFileInfo(output_path).size())) + QLatin1Char(')'));
                return out;
            }
        } else {
            out.empty = true;
        }
        break;
    case RunEnd::aborted:
        QFile::remove(temp_path);
        out.end = PieceEnd::aborted;
        out.log.append(QStringLiteral("  -> 已中止，未完成的文件已删除"));
        return out;
    case RunEnd::crashed:
        out.log.append(QStringLiteral("  错误: ") + run.error);
        add_tail();
        break;
    case RunEnd::failed_to_start:
    case RunEnd::timed_out:
        out.log.append(QStringLiteral("  错误: ") + run.error);
        break;
    }
    QFile::remove(temp_path);
    return out;
}

// "#0:2 数据（tmcd）、#0:3 附件（ttf）"
QString streams_text(const QList<MediaStream>& streams)
{
    QStringList parts;
    for (const MediaStream& st : streams) {
        QString what = st.tag.isEmpty() ? st.codec : st.tag;
        if (what == QLatin1String("none"))
            what.clear();
        parts.append(QStringLiteral("#0:") + QString::number(st.index) + QLatin1Char(' ')
                     + stream_kind_text(st.kind)
                     + (what.isEmpty() ? QString() : QStringLiteral("（") + what + QStringLiteral("）")));
    }
    return parts.join(QStringLiteral("、"));
}

// "  流拷贝时略去输出格式装不下的流：#0:2 数据（tmcd）、#0:3 附件（ttf）"
QString left_out_line(const QList<MediaStream>& streams)
{
    return QStringLiteral("  流拷贝时略去输出格式装不下的流：") + streams_text(streams);
}

// "  重编码时略去的流：#0:0 数据（dvd_nav_packet）": FFmpeg's own choice of streams for a
// re-encode keeps one picture and one sound (and subtitles where the container takes them).
QString reencode_left_out_line(const QList<MediaStream>& streams)
{
    return QStringLiteral("  重编码时略去的流：") + streams_text(streams);
}

bool aborting(const std::atomic_bool* abort)
{
    return abort && abort->load();
}

bool is_reencoded(CutShape shape)
{
    return shape != CutShape::stream_copy;
}

// Cuts one piece: its command as logged, and for a re-encoded piece that came out empty after an
// early input seek, once more with output seeking alone. The first re-encoded piece that shows
// which streams FFmpeg left out names them, once per task (*reencode_drops_told).
PieceResult cut_piece(const QString& task_id, const CutSettings& s, CutShape shape,
                      const Segment& seg, bool to_end, const QStringList& command,
                      const QString& temp_path, const QString& output_path, ProgressStore& store,
                      const std::atomic_bool* abort, bool& reencode_drops_told)
{
    const bool reencoded = is_reencoded(shape);
    PieceResult result =
        run_piece(task_id, s, command, reencoded, temp_path, output_path, seg.duration(), store, abort);
    const auto tell_drops = [&](PieceResult& r) {
        if (!reencoded || reencode_drops_told || !s.source_info)
            return;
        const QList<MediaStream> dropped = unmapped_streams(*s.source_info, r.report.mapped_inputs);
        if (r.report.mapped_inputs.isEmpty())
            return;
        reencode_drops_told = true;
        if (!dropped.isEmpty())
            r.log.prepend(reencode_left_out_line(dropped));
    };
    tell_drops(result);

    const QStringList retry = build_segment_command(s, shape, seg, temp_path, to_end, SeekMethod::output_only);
    if (result.end == PieceEnd::failed && result.empty && reencoded && retry != command) {
        result.log.append(QStringLiteral("  输入寻址没有切出内容，改用输出寻址（从头解码）重试"));
        result.log.append(QStringLiteral("  CMD: ") + retry.join(QLatin1Char(' ')));
        store.update(task_id, [&](ProgressRecord& r) { r.current_pct = 0; });
        PieceResult again =
            run_piece(task_id, s, retry, reencoded, temp_path, output_path, seg.duration(), store, abort);
        tell_drops(again);
        again.log = result.log + again.log;
        result = again;
    }
    if (result.end == PieceEnd::failed)
        result.log.append(QStringLiteral("  -> 失败!"));
    return result;
}

}  // namespace

CutSettings cut_settings(const SplitTask& task, const QString& ffmpeg_path)
{
    CutSettings s;
    s.ffmpeg_path = ffmpeg_path;
    s.source = task.filepath;
    s.output_dir = task.outdir;
    const NameParts parts = split_file_name(QFileInfo(task.filepath).fileName());
    s.stem = parts.stem;
    s.ext = parts.ext;
    if (!task.output_stem.isEmpty())
        s.stem = task.output_stem;
    s.mode = task.split_mode;
    s.fast_mode = task.fast_mode;
    s.is_audio = task.is_audio;
    s.body_copy = task.body_copy;
    for (const Segment& seg : task.segments) {
        if (seg.label == SegmentLabel::head || seg.label == SegmentLabel::tail) {
            s.has_trim = true;
            break;
        }
    }
    s.force_reencode = task.fast_mode
                       && (s.has_trim || s.mode == SplitMode::manual || s.mode == SplitMode::size);
    s.quality = quality_preset(task.quality);
    s.target_mb = task.target_mb;
    s.profile = encoder_profile_for(s.ext, s.is_audio);
    return s;
}

QString piece_temp_name(const CutSettings& s, const QString& final_name)
{
    if (s.ext.isEmpty())
        return final_name + QStringLiteral(".partial-tmp");
    return final_name.left(final_name.size() - s.ext.size() - 1) + QStringLiteral(".partial-tmp.")
           + s.ext;
}

QList<MediaStream> copy_left_out_streams(const MediaInfo& info, const QString& ext)
{
    const QString e = ext.toLower();
    QList<MediaStream> out;
    for (const MediaStream& st : info.streams) {
        bool keep = true;
        switch (st.kind) {
        case StreamKind::video:
        case StreamKind::audio:
        case StreamKind::subtitle:
            break;
        case StreamKind::data:
            keep = e == QLatin1String("mov") && st.tag == QLatin1String("tmcd");
            break;
        case StreamKind::attachment:
            keep = e == QLatin1String("mkv");
            break;
        case StreamKind::unknown:
            keep = false;
            break;
        }
        if (!keep)
            out.append(st);
    }
    return out;
}

QString piece_file_name(const CutSettings& s, SegmentLabel label, int n)
{
    QString base;
    if (label == SegmentLabel::head)
        base = s.stem + QStringLiteral("_head");
    else if (label == SegmentLabel::tail)
        base = s.stem + QStringLiteral("_tail");
    else
        base = s.stem + QStringLiteral("_part") + QString::number(n).rightJustified(3, QLatin1Char('0'));
    return s.ext.isEmpty() ? base : base + QLatin1Char('.') + s.ext;
}

CutShape choose_cut_shape(const CutSettings& s, SegmentLabel label)
{
    if (s.mode == SplitMode::manual)
        return CutShape::manual;
    if (s.mode == SplitMode::size)
        return CutShape::target_size;
    const bool forced = takes_part_in_copy_plan(s, label) ? false : s.force_reencode;
    return s.fast_mode && !forced ? CutShape::stream_copy : CutShape::accurate;
}

QStringList build_segment_command(const CutSettings& s, CutShape shape, const Segment& seg,
                                  const QString& output_path, bool to_end, SeekMethod method)
{
    const double d = seg.duration();
    QStringList c{s.ffmpeg_path, QStringLiteral("-y")};
    const QStringList make_zero{QStringLiteral("-avoid_negative_ts"), QStringLiteral("make_zero")};
    // A re-encoded piece seeks a few seconds early on the input and exactly on the output.
    const auto seek = [&](PieceLimit end, bool seek_at_one_ms) {
        SeekRequest r;
        r.source = s.source;
        r.seg = seg;
        r.source_start = s.source_start;
        r.to_end = to_end;
        r.end = end;
        r.seek_at_minimum = seek_at_one_ms;
        r.method = method;
        c << reencode_seek_args(r);
    };
    // libx264 and the other encoders refuse odd frame sizes in 4:2:0.
    const auto even_size = [&] {
        if (s.even_frame_size && !s.is_audio)
            c << QStringLiteral("-vf") << QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2");
    };
    switch (shape) {
    case CutShape::manual:
        seek(PieceLimit::stop_time, false);
        c << make_zero;
        even_size();
        c << build_encode_args(s.is_audio, s.quality, 0, 0, s.profile);
        break;
    case CutShape::target_size:
        seek(PieceLimit::length, true);
        c << make_zero;
        even_size();
        c << build_encode_args(s.is_audio, s.quality, d, s.target_mb, s.profile);
        break;
    case CutShape::stream_copy:
        // A piece from the very start reads the input from its start without seeking: FFmpeg
        // cannot seek to the start of some files (FLV without an index loses almost all of its
        // sound).
        if (seg.start < 0.001) {
            c << QStringLiteral("-i") << s.source;
            if (!to_end)
                c << QStringLiteral("-to") << format_time_ffmpeg(seg.end);
        } else {
            c << QStringLiteral("-ss") << format_time_ffmpeg(seg.start) << QStringLiteral("-i") << s.source;
            if (!to_end)
                c << QStringLiteral("-t") << format_time_ffmpeg(d);
        }
        c << QStringLiteral("-map") << QStringLiteral("0");
        for (const int index : s.copy_left_out)
            c << QStringLiteral("-map") << QStringLiteral("-0:") + QString::number(index);
        if (s.is_audio)
            c << QStringLiteral("-vn") << QStringLiteral("-c:a") << QStringLiteral("copy");
        else
            c << QStringLiteral("-c") << QStringLiteral("copy");
        c << make_zero;
        break;
    case CutShape::accurate:
        seek(PieceLimit::length, true);
        c << make_zero;
        even_size();
        c << build_encode_args(s.is_audio, s.quality, 0, 0, s.profile);
        break;
    }
    c << output_path;
    return c;
}

std::optional<int> progress_percent(const QString& line, double duration)
{
    if (!line.contains(QLatin1String("time=")))
        return std::nullopt;
    static const QRegularExpression re(
        QStringLiteral("time=([0-9]+):([0-9]+):([0-9]+\\.[0-9]+)"));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    double parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const std::string text = m.captured(i + 1).toStdString();
        const auto res = std::from_chars(text.data(), text.data() + text.size(), parts[i]);
        if (res.ec != std::errc() || res.ptr != text.data() + text.size())
            return std::nullopt;
    }
    if (duration <= 0)
        return 0;
    const double position = parts[0] * 3600 + parts[1] * 60 + parts[2];
    const double pct = position / duration * 100;
    return pct >= 99 ? 99 : static_cast<int>(pct);
}

void run_split_task(const SplitTask& task, const QString& ffmpeg_path, ProgressStore& store,
                    const std::atomic_bool* abort)
{
    const QString& id = task.task_id;
    const int total = static_cast<int>(task.segments.size());

    if (const std::optional<QString> error = make_folder(task.outdir)) {
        ProgressRecord r;
        r.status = STATUS_FAILED;
        r.total = total;
        r.fail = total;
        r.log = {QStringLiteral("无法创建输出目录：") + *error,
                 QStringLiteral("请换一个位置（例如桌面或源文件所在文件夹），或先用「选择…」挑一个已存在的文件夹。")};
        store.put(id, r);
        return;
    }

    CutSettings s = cut_settings(task, ffmpeg_path);
    {
        ProgressRecord r;
        r.total = total;
        r.log.append(QStringLiteral("开始分割：共 ") + QString::number(total)
                     + QStringLiteral(" 个片段"));
        r.log += task.extra_log;
        r.log += mode_lines(s, task.quality, total);
        if (s.force_reencode)
            r.log.append(forced_reencode_line(s));
        store.start_task(id, r);
    }

    // The source's streams, once per task, when a piece needs them: which streams a copy must
    // leave out, whether a video re-encode must make the frame size even, where the source's
    // timeline begins and what a re-encoded piece must hold.
    bool any_copy = false, any_encode = false;
    for (const Segment& seg : task.segments) {
        if (choose_cut_shape(s, seg.label) == CutShape::stream_copy)
            any_copy = true;
        else
            any_encode = true;
    }
    if (any_copy || any_encode) {
        // The window's duration probe has listed them already; only a caller without that list
        // costs a run here.
        std::optional<MediaInfo> info = task.source_info;
        if (!info)
            info = probe_media_info(s.source, ffmpeg_path);
        if (info) {
            s.even_frame_size = has_odd_frame_size(*info);
            s.source_start = info->start;
            s.needs = piece_needs(info, s.is_audio);
            s.source_info = info;
            const QList<MediaStream> left_out = copy_left_out_streams(*info, s.ext);
            if (any_copy && !left_out.isEmpty()) {
                for (const MediaStream& st : left_out)
                    s.copy_left_out.append(st.index);
                store.update(id, [&](ProgressRecord& r) { r.log.append(left_out_line(left_out)); });
            }
        }
    }

    bool stopped = false;
    bool reencode_drops_told = false;
    for (int i = 0; i < total; ++i) {
        const Segment& seg = task.segments.at(i);
        const int n = i + 1;
        bool cancelled = aborting(abort);
        store.update(id, [&](ProgressRecord& r) {
            cancelled = cancelled || r.status == STATUS_CANCELLED;
            if (cancelled) {
                r.log.append(QStringLiteral("已取消。"));
            } else {
                r.current = n;
                r.current_pct = 0;
            }
        });
        if (cancelled) {
            stopped = true;
            break;
        }

        const QString name = piece_file_name(s, seg.label, n);
        const QDir folder(s.output_dir);
        const QString output_path = QDir::toNativeSeparators(folder.filePath(name));
        const QString temp_path = QDir::toNativeSeparators(folder.filePath(piece_temp_name(s, name)));
        const CutShape shape = choose_cut_shape(s, seg.label);
        const QStringList command = build_segment_command(s, shape, seg, temp_path, n == total);

        QStringList lines{segment_line(seg, n, total, name, shape)};
        if (shape == CutShape::target_size) {
            QString rate;
            if (!s.is_audio)
                rate = QStringLiteral("视频码率: 由总码率推算");
            else if (audio_takes_bitrate(s.profile))
                rate = QStringLiteral("音频码率: 由总码率推算");
            else
                rate = QStringLiteral("音频码率: ") + s.ext.toUpper()
                       + QStringLiteral(" 为无损/PCM 格式，无法按码率控制大小");
            lines.append(QStringLiteral("  目标大小: ") + fixed_decimal(s.target_mb, 0)
                         + QStringLiteral("MB | ") + rate);
        }
        lines.append(QStringLiteral("  CMD: ") + command.join(QLatin1Char(' ')));
        store.update(id, [&](ProgressRecord& r) { r.log += lines; });

        const PieceResult result = cut_piece(id, s, shape, seg, n == total, command, temp_path,
                                             output_path, store, abort, reencode_drops_told);
        store.update(id, [&](ProgressRecord& r) {
            r.log += result.log;
            if (result.end == PieceEnd::done)
                ++r.success;
            else if (result.end == PieceEnd::failed)
                ++r.fail;
            if (result.end == PieceEnd::aborted)
                r.log.append(QStringLiteral("已取消。"));
        });
        if (result.end == PieceEnd::aborted) {
            stopped = true;
            break;
        }
    }

    store.update(id, [&](ProgressRecord& r) {
        if (stopped && aborting(abort))
            r.status = STATUS_CANCELLED;
        else if (r.status != STATUS_CANCELLED)
            r.status = STATUS_COMPLETED;
        r.current_pct = 100;
        r.log.append(QString(40, QLatin1Char('=')));
        r.log.append(QStringLiteral("分割完成：成功 ") + QString::number(r.success)
                     + QStringLiteral(" 个，失败 ") + QString::number(r.fail) + QStringLiteral(" 个"));
        r.log.append(QStringLiteral("输出目录: ") + task.outdir);
    });
}
