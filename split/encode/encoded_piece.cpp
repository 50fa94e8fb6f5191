#include "split/encode/encoded_piece.h"

#include "engine/ffmpeg_run.h"
#include "engine/probe.h"
#include "engine/text_format.h"
#include "split/encode/encode_args.h"
#include "split/named_piece.h"
#include "split/piece_proof.h"
#include "split/piece_events.h"
#include "split/piece_log.h"
#include "split/progress_reading.h"
#include "split/encode/encode_command.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// FFmpeg's exit code when too many of the frames it read did not decode.
constexpr int DECODE_ERROR_EXIT = 69;

bool is_program_stream(const QString& ext)
{
    const QString e = ext.toLower();
    return e == QLatin1String("mpg") || e == QLatin1String("mpeg");
}

// Whether a re-encoded piece that FFmpeg wrote without complaint is whole: FFmpeg reported no
// write error (it exits 0 after failing to write a trailer on a full disk), the piece is media not
// shorter than planned, and it holds the source's pictures and sound. The run's own report tells
// the last; the one look at the piece tells the rest. The reason it is not, or none.
std::optional<QString> check_encoded_piece(const CutSettings& s, const EncodeRun& run,
                                           const std::optional<QString>& write_error,
                                           const QString& temp_path, const Segment& seg,
                                           bool to_end)
{
    if (write_error)
        return QStringLiteral("  写入输出文件时出错：") + left_chars(*write_error, 160);
    const PieceNeeds needs = to_end ? last_piece_needs(s.needs) : s.needs;
    const bool needs_streams = needs.video || needs.audio;
    PieceProof proof = needs_streams ? prove_piece(needs, run.report) : PieceProof::unknown;
    const auto proof_line = [](PieceProof p) {
        const QString why = proof_failure_line(p);
        return why.isEmpty() ? QStringLiteral("  输出文件不是有效的音视频（没有时长或没有流）") : why;
    };
    if (proof != PieceProof::unknown && proof != PieceProof::proven)
        return proof_line(proof);
    const std::optional<MediaInfo> piece = probe_media_info(temp_path, s.ffmpeg_path);
    if (auto short_piece = check_piece_length(piece, seg.duration(), to_end)) {
        // An MPEG program stream's header guesses its length (without sound, half a second
        // short): its packets are read to the end instead.
        if (!is_program_stream(s.ext)
            || measure_duration_by_packets(temp_path, s.ffmpeg_path)
                   < seg.duration() - length_tolerance(seg.duration()))
            return short_piece;
    }
    if (needs_streams && proof == PieceProof::unknown && piece)
        proof = prove_piece(needs, *piece);
    if (!needs_streams || proof == PieceProof::proven)
        return std::nullopt;
    return proof_line(proof);
}

// Gives a proven piece what its encode could not (named points) and its final name; false, with
// the lines that say why, when the piece did not reach it.
bool place_piece(const CutSettings& s, const Segment& seg, const QString& temp_path,
                 const QString& output_path, QStringList& log)
{
    const NamedPieceFinish finished = finish_named_piece(s, s.piece_n, false, seg, temp_path, s.finish_scratch);
    if (finished.line)
        log.append(*finished.line);
    if (!finished.kept)
        return false;
    if (const std::optional<QString> error = move_into_place(temp_path, output_path)) {
        log.append(QStringLiteral("  无法把临时文件改成最终文件名：") + *error);
        return false;
    }
    return true;
}

}  // namespace

EncodeRun run_piece(const QString& task_id, const CutSettings& s, const QStringList& command,
                      const QString& temp_path, const QString& output_path, const Segment& seg,
                      bool to_end, ProgressStore& store, const std::atomic_bool* abort)
{
    OutputTail tail;
    std::optional<int> last_pct;
    std::optional<QString> write_error;
    EncodeRun out;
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
            // Exit code 69: more frames than FFmpeg's error rate allows (2 of 3) did not decode.
            out.gave_up_on_errors = run.exit_code == DECODE_ERROR_EXIT && !out.empty;
        } else if (const QFileInfo info(temp_path); info.isFile() && info.size() > 0) {
            if (const auto reason = check_encoded_piece(s, out, write_error, temp_path, seg, to_end)) {
                out.empty = !write_error;
                out.log.append(*reason);
            } else if (place_piece(s, seg, temp_path, output_path, out.log)) {
                out.end = PieceEnd::done;
                return out;
            }
        } else {
            out.empty = true;
        }
        break;
    case RunEnd::aborted:
        QFile::remove(temp_path);
        out.end = PieceEnd::aborted;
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
    out.why = out.log;
    return out;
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

std::optional<QString> reencode_drops_line(const CutSettings& s, const RunReport& report, bool& told)
{
    if (told || !s.source_info || report.mapped_inputs.isEmpty())
        return std::nullopt;
    told = true;
    const QList<MediaStream> dropped = unmapped_streams(*s.source_info, report.mapped_inputs);
    if (dropped.isEmpty())
        return std::nullopt;
    return QStringLiteral("  重编码时略去的流：") + streams_text(dropped);
}

namespace {

// Cuts one piece: its command as logged, and for a re-encoded piece that came out empty after an
// early input seek, once more with output seeking alone; for one that FFmpeg gave up on for
// frames it could not decode (a player skips them), once more letting FFmpeg skip them too. The
// first re-encoded piece that shows which streams FFmpeg left out names them, once per task
// (*reencode_drops_told).
EncodeRun cut_piece(const QString& task_id, const CutSettings& s, CutShape shape,
                      const Segment& seg, bool to_end, const QStringList& command,
                      const QString& temp_path, const QString& output_path, ProgressStore& store,
                      const std::atomic_bool* abort, bool& reencode_drops_told)
{
    const auto run = [&](const QStringList& cmd) {
        EncodeRun r = run_piece(task_id, s, cmd, temp_path, output_path, seg, to_end, store, abort);
        if (const auto line = reencode_drops_line(s, r.report, reencode_drops_told))
            r.log.prepend(*line);
        return r;
    };
    EncodeRun result = run(command);
    // The lines that say why, the command, then the new run's own lines after the old ones.
    const auto run_again = [&](const QString& why, const QStringList& cmd) {
        result.log.append(why);
        result.log.append(QStringLiteral("  CMD: ") + cmd.join(QLatin1Char(' ')));
        store.update(task_id, [&](ProgressRecord& r) { r.current_pct = 0; });
        EncodeRun again = run(cmd);
        again.log = result.log + again.log;
        again.fallback = result.fallback;
        result = again;
    };

    const QStringList retry = build_segment_command(s, shape, seg, temp_path, to_end, SeekMethod::output_only);
    if (result.end == PieceEnd::failed && result.empty && retry != command) {
        const Fallback f = input_seek_fallback();
        result.fallback = f;
        run_again(QStringLiteral("  ") + f.text, retry);
    }
    if (result.end == PieceEnd::failed && result.gave_up_on_errors) {
        QStringList lenient = command;
        lenient.insert(2, QStringLiteral("-max_error_rate"));
        lenient.insert(3, QStringLiteral("1"));
        run_again(QStringLiteral("  ⚠ 源文件这一段有解不开的损坏帧，像播放器一样跳过它们重试"), lenient);
    }
    return result;
}

}  // namespace

Fallback input_seek_fallback()
{
    return Fallback{FallbackCode::input_seek_found_nothing,
                    QStringLiteral("输入寻址没有切出内容，改用输出寻址（从头解码）重试")};
}

void record_encode_end(const PieceEvents& events, int n, const EncodeRun& run, const QString& output_path,
                       const QStringList& before)
{
    switch (run.end) {
    case PieceEnd::done:
        events.ok(n, output_path, before + run.log);
        break;
    case PieceEnd::failed:
        events.failed(n, before + run.log, reason_text(before + run.why));
        break;
    case PieceEnd::aborted:
        events.aborted(n, before + run.log);
        events.lines({QStringLiteral("已取消。")});
        break;
    }
}

PieceEnd cut_one_piece(const QString& id, const CutSettings& s, const Segment& seg, int n,
                       int total, const WorkFolder& work, ProgressStore& store,
                       const std::atomic_bool* abort, bool& reencode_drops_told,
                       std::optional<CutShape> shape_given)
{
    const QString name = piece_file_name(s, seg.label, n);
    const QString output_path = QDir::toNativeSeparators(QDir(s.output_dir).filePath(name));
    const QString temp_path = work.encoded_piece(n);
    const CutShape shape = shape_given.value_or(choose_cut_shape(s, seg.label));
    const bool to_end = piece_runs_to_end(s, n, total);
    CutSettings tagged = s;
    tagged.output_tags = piece_tag_args(s, n);
    tagged.piece_n = n;
    tagged.finish_scratch = work.tagged_piece(n);
    const QStringList command = build_segment_command(tagged, shape, seg, temp_path, to_end);

    const PieceEvents events(store, id);
    QStringList lines;
    if (shape == CutShape::target_size)
        lines.append(size_target_line(s));
    lines.append(QStringLiteral("  CMD: ") + command.join(QLatin1Char(' ')));
    events.begun(n, PieceMethod::reencode, {}, lines);

    const EncodeRun result = cut_piece(id, tagged, shape, seg, to_end, command, temp_path, output_path,
                                       store, abort, reencode_drops_told);
    if (result.fallback)
        events.fallback(n, *result.fallback, false);
    record_encode_end(events, n, result, output_path);
    return result.end;
}
