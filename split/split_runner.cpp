#include "split/split_runner.h"

#include "engine/ffmpeg_run.h"
#include "engine/media_streams.h"
#include "engine/text_format.h"
#include "engine/time_size_text.h"
#include "split/copy_run.h"
#include "split/encode_args.h"
#include "split/output_container.h"
#include "split/piece_check.h"
#include "split/piece_log.h"
#include "split/work_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <charconv>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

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

// What became of one FFmpeg run.
enum class PieceEnd { done, failed, aborted };

struct PieceResult {
    PieceEnd end = PieceEnd::failed;
    QStringList log;
    bool empty = false;  // the run wrote nothing worth keeping: another way of seeking may do better
    RunReport report;    // what FFmpeg said about its output
};

// Whether a re-encoded piece that FFmpeg wrote without complaint is whole: FFmpeg reported no
// write error (it exits 0 after failing to write a trailer on a full disk), the piece is media not
// shorter than planned, and it holds the source's pictures and sound. The run's own report tells
// the last; the one look at the piece tells the rest. The reason it is not, or none.
std::optional<QString> check_encoded_piece(const CutSettings& s, const PieceResult& run,
                                           const std::optional<QString>& write_error,
                                           const QString& temp_path, const Segment& seg,
                                           bool to_end)
{
    if (write_error)
        return QStringLiteral("  写入输出文件时出错：") + left_chars(*write_error, 160);
    const bool needs_streams = s.needs.video || s.needs.audio;
    PieceProof proof = needs_streams ? prove_piece(s.needs, run.report) : PieceProof::unknown;
    const auto proof_line = [](PieceProof p) {
        const QString why = proof_failure_line(p);
        return why.isEmpty() ? QStringLiteral("  输出文件不是有效的音视频（没有时长或没有流）") : why;
    };
    if (proof != PieceProof::unknown && proof != PieceProof::proven)
        return proof_line(proof);
    const std::optional<MediaInfo> piece = probe_media_info(temp_path, s.ffmpeg_path);
    if (auto short_piece = check_piece_length(piece, seg.duration(), to_end))
        return short_piece;
    if (needs_streams && proof == PieceProof::unknown && piece)
        proof = prove_piece(s.needs, *piece);
    if (!needs_streams || proof == PieceProof::proven)
        return std::nullopt;
    return proof_line(proof);
}

// Runs one command for a re-encoded piece. A failed piece's result ends without "  -> 失败!",
// which the caller adds once it has given up on the piece.
PieceResult run_piece(const QString& task_id, const CutSettings& s, const QStringList& command,
                      const QString& temp_path, const QString& output_path, const Segment& seg,
                      bool to_end, ProgressStore& store, const std::atomic_bool* abort)
{
    OutputTail tail;
    std::optional<int> last_pct;
    std::optional<QString> write_error;
    PieceResult out;
    const auto on_line = [&](const QString& line) {
        tail.add(line);
        out.report.read(line);
        if (!write_error && reports_write_error(line))
            write_error = line.trimmed();
        const std::optional<double> position = progress_position(line);
        if (!position)
            return;
        const int pct = percent_of(*position, seg.duration());
        if (pct != last_pct) {
            last_pct = pct;
            store.update(task_id, [&](ProgressRecord& r) { r.current_pct = pct; });
        }
    };
    const RunResult run = run_streamed(command.first(), command.mid(1), on_line, abort);

    switch (run.end) {
    case RunEnd::exited:
        if (run.exit_code != 0) {
            out.log += tail.exit_report(run.exit_code);
            // FFmpeg gives up with "Output file is empty, nothing was encoded" when its seek found
            // nothing to cut.
            out.empty = tail.report().join(QLatin1Char('\n')).contains(QLatin1String("Output file is empty"));
        } else if (const QFileInfo info(temp_path); info.isFile() && info.size() > 0) {
            if (const auto reason = check_encoded_piece(s, out, write_error, temp_path, seg, to_end)) {
                out.empty = !write_error;
                out.log.append(*reason);
            } else if (const std::optional<QString> error = move_into_place(temp_path, output_path)) {
                out.log.append(QStringLiteral("  无法把临时文件改成最终文件名：") + *error);
            } else {
                out.end = PieceEnd::done;
                out.log.append(success_line(QFileInfo(output_path).size()));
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
        out.log += tail.report();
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

// Checked before each piece: a cancelled record (or *abort) ends the task with "已取消。";
// otherwise piece n becomes the one under way.
bool cancel_before_piece(const QString& id, int n, ProgressStore& store,
                         const std::atomic_bool* abort)
{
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
    return cancelled;
}

// The stream-copied pieces that follow each other from plan position i on.
CopyRunPlan copy_run_from(const SplitTask& task, const CutSettings& s, int i, bool on_keyframes)
{
    CopyRunPlan plan;
    plan.on_keyframes = on_keyframes;
    const int total = static_cast<int>(task.segments.size());
    for (int k = i; k < total; ++k) {
        const Segment& seg = task.segments.at(k);
        if (choose_cut_shape(s, seg.label) != CutShape::stream_copy)
            break;
        plan.positions.append(k + 1);
        plan.pieces.append(seg);
        plan.to_end = k + 1 == total;
    }
    return plan;
}

QString size_target_line(const CutSettings& s)
{
    QString rate;
    if (!s.is_audio)
        rate = QStringLiteral("视频码率: 由总码率推算");
    else if (audio_takes_bitrate(s.profile))
        rate = QStringLiteral("音频码率: 由总码率推算");
    else
        rate = QStringLiteral("音频码率: ") + s.ext.toUpper()
               + QStringLiteral(" 为无损/PCM 格式，无法按码率控制大小");
    return QStringLiteral("  目标大小: ") + fixed_decimal(s.target_mb, 0) + QStringLiteral("MB | ")
           + rate;
}

// Cuts one piece: its command as logged, and for a re-encoded piece that came out empty after an
// early input seek, once more with output seeking alone. The first re-encoded piece that shows
// which streams FFmpeg left out names them, once per task (*reencode_drops_told).
PieceResult cut_piece(const QString& task_id, const CutSettings& s, CutShape shape,
                      const Segment& seg, bool to_end, const QStringList& command,
                      const QString& temp_path, const QString& output_path, ProgressStore& store,
                      const std::atomic_bool* abort, bool& reencode_drops_told)
{
    PieceResult result =
        run_piece(task_id, s, command, temp_path, output_path, seg, to_end, store, abort);
    const auto tell_drops = [&](PieceResult& r) {
        if (reencode_drops_told || !s.source_info)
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
    if (result.end == PieceEnd::failed && result.empty && retry != command) {
        result.log.append(QStringLiteral("  输入寻址没有切出内容，改用输出寻址（从头解码）重试"));
        result.log.append(QStringLiteral("  CMD: ") + retry.join(QLatin1Char(' ')));
        store.update(task_id, [&](ProgressRecord& r) { r.current_pct = 0; });
        PieceResult again =
            run_piece(task_id, s, retry, temp_path, output_path, seg, to_end, store, abort);
        tell_drops(again);
        again.log = result.log + again.log;
        result = again;
    }
    if (result.end == PieceEnd::failed)
        result.log.append(failure_line());
    return result;
}

// A re-encoded piece: one FFmpeg run of its own, written in the work folder.
PieceEnd cut_one_piece(const QString& id, const CutSettings& s, const Segment& seg, int n,
                       int total, const WorkFolder& work, ProgressStore& store,
                       const std::atomic_bool* abort, bool& reencode_drops_told)
{
    const QString name = piece_file_name(s, seg.label, n);
    const QString output_path = QDir::toNativeSeparators(QDir(s.output_dir).filePath(name));
    const QString temp_path = work.file_path(encoded_piece_name(n, s.ext));
    const CutShape shape = choose_cut_shape(s, seg.label);
    const bool to_end = n == total;
    const QStringList command = build_segment_command(s, shape, seg, temp_path, to_end);

    QStringList lines{segment_line(seg, n, total, name, shape)};
    if (shape == CutShape::target_size)
        lines.append(size_target_line(s));
    lines.append(QStringLiteral("  CMD: ") + command.join(QLatin1Char(' ')));
    store.update(id, [&](ProgressRecord& r) { r.log += lines; });

    const PieceResult result = cut_piece(id, s, shape, seg, to_end, command, temp_path, output_path,
                                         store, abort, reencode_drops_told);
    store.update(id, [&](ProgressRecord& r) {
        r.log += result.log;
        if (result.end == PieceEnd::done)
            ++r.success;
        else if (result.end == PieceEnd::failed)
            ++r.fail;
        if (result.end == PieceEnd::aborted)
            r.log.append(QStringLiteral("已取消。"));
    });
    return result.end;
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

QStringList copy_stream_args(const CutSettings& s)
{
    QStringList c{QStringLiteral("-map"), QStringLiteral("0")};
    for (const int index : s.copy_left_out)
        c << QStringLiteral("-map") << QStringLiteral("-0:") + QString::number(index);
    if (s.is_audio)
        c << QStringLiteral("-vn") << QStringLiteral("-c:a") << QStringLiteral("copy");
    else
        c << QStringLiteral("-c") << QStringLiteral("copy");
    return c;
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
        c << copy_stream_args(s) << make_zero;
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

std::optional<double> progress_position(const QString& line)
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
        const std::optional<double> v = parse_ascii_double(m.capturedView(i + 1));
        if (!v)
            return std::nullopt;
        parts[i] = *v;
    }
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

int percent_of(double position, double duration)
{
    if (duration <= 0 || !(position > 0))
        return 0;
    const double pct = position / duration * 100;
    return pct >= 99 ? 99 : static_cast<int>(pct);
}

std::optional<int> progress_percent(const QString& line, double duration)
{
    const std::optional<double> position = progress_position(line);
    if (!position)
        return std::nullopt;
    return percent_of(*position, duration);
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
    std::optional<MediaInfo> source_info;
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
        source_info = task.source_info;
        if (!source_info)
            source_info = probe_media_info(s.source, ffmpeg_path);
        if (const std::optional<MediaInfo>& info = source_info) {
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

    const bool on_keyframes = !s.is_audio && (!source_info || has_moving_picture(*source_info))
                              && (s.mode == SplitMode::duration || s.mode == SplitMode::equal);
    const WorkFolder work(s.output_dir, work_folder_name(s.stem), s.ext);
    bool stopped = false;
    bool reencode_drops_told = false;
    for (int i = 0; i < total && !stopped;) {
        const int n = i + 1;
        if (cancel_before_piece(id, n, store, abort)) {
            stopped = true;
            break;
        }
        const Segment& seg = task.segments.at(i);
        const CutShape shape = choose_cut_shape(s, seg.label);
        if (!work.ok()) {
            store.update(id, [&](ProgressRecord& r) {
                r.log << segment_line(seg, n, total, piece_file_name(s, seg.label, n), shape)
                      << QStringLiteral("  错误: 无法创建临时文件夹 ") + work.path()
                             + QStringLiteral("：") + work.error()
                      << failure_line();
                ++r.fail;
            });
            ++i;
            continue;
        }
        if (shape == CutShape::stream_copy) {
            const CopyRunPlan plan = copy_run_from(task, s, i, on_keyframes);
            const CopyRunEnd end = run_copy_pieces(id, s, plan, total, work, store, abort);
            if (end != CopyRunEnd::finished) {
                store.update(id, [&](ProgressRecord& r) { r.log.append(QStringLiteral("已取消。")); });
                stopped = true;
            }
            i += static_cast<int>(plan.pieces.size());
            continue;
        }
        if (cut_one_piece(id, s, seg, n, total, work, store, abort, reencode_drops_told)
            == PieceEnd::aborted)
            stopped = true;
        ++i;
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
