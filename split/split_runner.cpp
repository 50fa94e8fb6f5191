/*
 * Carries one task from its plan to its finished record in the progress store. run_split_task
 * first makes the output folder, starts the record and completes the cut settings from the
 * source's stream list, then goes through the plan by position. Neighbouring stream copies go out
 * as one run, and any other piece goes to smart cut or a re-encode, while a lossless size plan is
 * handed over whole. The settings must be complete before the smart cutter is built from them. A
 * single stopped flag ends the loop, and the closing update settles the status on every path that
 * got past the folder.
 */
#include "split/split_runner.h"

#include "engine/ffmpeg_run.h"
#include "engine/media_streams.h"
#include "split/size/capped_encode.h"
#include "split/copy/copy_run.h"
#include "split/copy/copy_streams.h"
#include "split/size/size_run.h"
#include "split/smart/smart_cut.h"
#include "split/encode/encoded_piece.h"
#include "split/piece_cancel.h"
#include "split/piece_events.h"
#include "split/piece_log.h"
#include "split/planned_outcomes.h"
#include "split/work_folder.h"

#include <filesystem>
#include <system_error>

namespace {

// Creates the folder with its missing parents; the system's error text when that fails.
std::optional<QString> make_folder(const QString& dir)
{
    std::error_code ec;
    // Built from UTF-16, so that a Chinese folder name does not depend on the system's narrow code
    // page.
    const std::filesystem::path path(dir.toStdU16String());
    std::filesystem::create_directories(path, ec);
    // A path that is there but is no folder counts as an error too, so that no later step takes it
    // for the output folder.
    if (!ec && !std::filesystem::is_directory(path, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    if (!ec)
        return std::nullopt;
    return QString::fromLocal8Bit(ec.message()) + QStringLiteral(": ") + dir;
}

// Gives one line, or two in scene mode, each mode's first line ending in the same format and
// quality tail.
QStringList mode_lines(const CutSettings& s, const QString& quality_name, int total)
{
    const QString tail =
        QStringLiteral(" | 格式: ") + s.ext.toUpper() + QStringLiteral(" | 质量: ") + quality_name;
    switch (s.mode) {
    case SplitMode::manual:
        return {QStringLiteral("模式: 手动分割（输出寻址-帧级精确）") + tail};
    case SplitMode::list:
        // The order of the tests matters: lossless audio is named first even when fast_mode is
        // also set.
        return {QStringLiteral("模式: 按章节/列表（")
                + (s.lossless_audio ? QStringLiteral("无损音频：按原编码重写，采样级精确")
                   : s.fast_mode    ? QStringLiteral("快速：流复制")
                                    : QStringLiteral("精确切割"))
                + QStringLiteral("）") + tail};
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

// The first match wins, so the order is part of the result. With smart_cut in size mode the first
// two tests both fail and the size line is given; the last line is left for other modes without
// smart cut. The caller asks only when force_reencode() holds.
QString forced_reencode_line(const CutSettings& s)
{
    if (s.smart_cut && s.mode == SplitMode::manual)
        return QStringLiteral("⚠ 手动分割帧级精确：智能剪切只重编码切点附近，中间无损搬运");
    if (s.smart_cut && s.mode != SplitMode::size)
        return QStringLiteral("⚠ 掐头去尾已启用，需要精确切割的片段使用智能剪切（只重编码切点附近）");
    if (s.mode == SplitMode::manual)
        return QStringLiteral("⚠ 手动分割使用输出寻址，每段从0开始解码以保证帧级精确");
    if (s.mode == SplitMode::size)
        return QStringLiteral("⚠ 按大小分割需精确控制文件大小，使用重编码 + 目标码率");
    return QStringLiteral("⚠ 掐头去尾已启用，全部片段使用重编码（精确切割）");
}

// "  流拷贝时略去输出格式装不下的流：#0:2 数据（tmcd）、#0:3 附件（ttf）"
QString left_out_line(const QList<MediaStream>& streams)
{
    return QStringLiteral("  流拷贝时略去输出格式装不下的流：") + streams_text(streams);
}

// The stream-copied pieces that follow each other from plan position i on.
CopyRunPlan copy_run_from(const SplitTask& task, const CutSettings& s, int i, bool on_keyframes)
{
    // i counts from 0, positions from 1. With i = 2 and pieces 3 and 4 copied but piece 5 not,
    // positions becomes {3, 4} and the run stops before piece 5. The caller has checked that the
    // piece at i is a stream copy, so the plan holds at least one piece.
    CopyRunPlan plan;
    plan.on_keyframes = on_keyframes;
    const int total = static_cast<int>(task.segments.size());
    for (int k = i; k < total; ++k) {
        const Segment& seg = task.segments.at(k);
        if (choose_cut_shape(s, seg.label) != CutShape::stream_copy)
            break;
        plan.positions.append(k + 1);
        plan.pieces.append(seg);
        // Overwritten on each pass, so the value that stays is that of the run's last piece.
        plan.to_end = piece_runs_to_end(s, k + 1, total);
    }
    return plan;
}

}  // namespace

void run_split_task(const SplitTask& task, const QString& ffmpeg_path, ProgressStore& store,
                    const std::atomic_bool* abort)
{
    const QString& id = task.task_id;
    const int total = static_cast<int>(task.segments.size());

    CutSettings s = cut_settings(task, ffmpeg_path);
    // Nothing can be written without the folder: the record is put complete, with every piece
    // failed for the same reason, and the task ends before start_task.
    if (const std::optional<QString> error = make_folder(task.outdir)) {
        ProgressRecord r;
        r.status = STATUS_FAILED;
        r.file_status = FileStatus::failed;
        r.total = total;
        r.fail = total;
        r.log = {QStringLiteral("无法创建输出目录：") + *error,
                 QStringLiteral("请换一个位置（例如桌面或源文件所在文件夹），或先用「选择…」挑一个已存在的文件夹。")};
        r.pieces = planned_outcomes(s, task.segments);
        for (PieceOutcome& p : r.pieces) {
            p.result = PieceResult::failed;
            p.reason = r.log.join(QLatin1Char('\n'));
        }
        store.put(id, r);
        return;
    }

    const PieceEvents events(store, id);
    {
        ProgressRecord r;
        r.total = total;
        r.pieces = planned_outcomes(s, task.segments);
        r.log.append(QStringLiteral("开始分割：共 ") + QString::number(total)
                     + QStringLiteral(" 个片段"));
        r.log += task.extra_log;
        r.log += mode_lines(s, task.quality, total);
        // At most one of the two lines is written; a forced re-encode goes before the lossless
        // size copy.
        if (s.force_reencode())
            r.log.append(forced_reencode_line(s));
        else if (s.size_copy())
            r.log.append(size_copy_line(s));
        store.start_task(id, r);
    }

    // The source's streams, once per task, when a piece needs them: which streams a copy must
    // leave out, whether a video re-encode must make the frame size even, where the source's
    // timeline begins and what a re-encoded piece must hold.
    std::optional<MediaInfo> source_info;
    // Both stay false only for an empty plan, which then needs no look at the source.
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
        if (!source_info) {
            // Stopping the batch stops this look too, as it does every cut.
            const AbortScope scope(abort);
            source_info = probe_media_info(s.source, ffmpeg_path);
        }
        // When the probe found nothing, s keeps what cut_settings gave it and the task goes on
        // without these details.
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

    // Declared before smart cut, which may still be writing into it when the task stops.
    const WorkFolder work(s.output_dir, work_folder_name(s.stem), s.ext);
    // Smart cut, when a piece may take it: a source it cannot cut is named once.
    std::optional<SmartCutter> smart;
    // Built on first need, either for planned smart pieces or later by heal; a second call does
    // nothing. It must not run before the block above has put the source's details into s.
    const auto make_smart = [&] {
        if (smart)
            return;
        smart.emplace(s, source_info);
        if (!smart->supported())
            store.update(id, [&](ProgressRecord& r) { r.log.append(smart->unsupported_line()); });
    };
    QList<std::pair<int, Segment>> smart_pieces;
    for (int i = 0; i < total; ++i) {
        const Segment& seg = task.segments.at(i);
        if (smart_cut_may_cut(s, choose_cut_shape(s, seg.label)))
            smart_pieces.append({i + 1, seg});
    }
    if (!smart_pieces.isEmpty()) {
        make_smart();
        // The cutter hears of all its pieces, with their plan positions from 1, before the first
        // is cut.
        smart->expect(smart_pieces, total);
    }

    const bool on_keyframes =
        copies_split_at_pictures(s) && (s.mode == SplitMode::duration || s.mode == SplitMode::equal);
    bool stopped = false;
    bool reencode_drops_told = false;

    // A copied piece that failed its proof is cut again exactly, by smart cut where it applies,
    // else re-encoded whole, under the same name and proof. Like the piece under way when the user
    // cancels, it is finished; only 立即停止 stops it. It fails only when the exact cut fails too.
    const auto heal = [&](const CopyHeal& h) {
        // The result tells the caller whether to stop the task: true only when the cut was
        // aborted, so a piece that merely fails lets the others go on.
        begin_copy_heal(store, id, h);
        if (s.smart_cut)
            make_smart();
        if (smart) {
            const SmartEnd end = smart->cut(id, h.segment, h.n, total, work, store, abort);
            if (end == SmartEnd::done || end == SmartEnd::aborted)
                return end == SmartEnd::aborted;
        }
        // The shape is given outright, because the plan's own choice for this piece is the stream
        // copy that has just failed.
        const PieceEnd end = cut_one_piece(id, s, h.segment, h.n, total, work, store, abort,
                                           reencode_drops_told, CutShape::accurate);
        // The record then also gets the reason the copy was refused, not just why the re-encode
        // failed.
        if (end == PieceEnd::failed)
            events.earlier_reason(h.n, h.reason);
        return end == PieceEnd::aborted;
    };

    // Size mode's lossless pieces are cut as one plan that may change on the way.
    const bool by_size_copy = s.size_copy() && work.ok();
    // Without a work folder this stays false, so that the loop below runs and marks each piece
    // failed with the folder's error.
    if (by_size_copy)
        stopped = run_size_copy(id, s, task.segments, work, store, abort, reencode_drops_told);
    // The step is left to the body, since a copy run uses up several positions at once. A path
    // that goes on must move i forward, or the same piece would be cut again without end.
    for (int i = 0; i < total && !stopped && !by_size_copy;) {
        const int n = i + 1;
        if (cancel_before_piece(id, n, store, abort)) {
            stopped = true;
            break;
        }
        const Segment& seg = task.segments.at(i);
        const CutShape shape = choose_cut_shape(s, seg.label);
        // Each piece is begun and failed in turn instead of ending the task, so that the record
        // holds a result and a reason for every one.
        if (!work.ok()) {
            events.begun(n, s.piece_method(seg.label).method);
            events.failed(n, {QStringLiteral("  错误: 无法创建临时文件夹 ") + work.path()
                              + QStringLiteral("：") + work.error()});
            ++i;
            continue;
        }
        if (shape == CutShape::stream_copy) {
            const CopyRunPlan plan = copy_run_from(task, s, i, on_keyframes);
            QList<CopyHeal> to_heal;
            const CopyRunEnd end =
                run_copy_pieces(id, s, plan, total, work, store, abort, nullptr, &to_heal);
            // Healing waits until the run is over. After an abort, in the run or in an earlier
            // heal, the remaining pieces are failed with the copy's reason instead of being cut
            // again; a run that was only cancelled still has them healed.
            for (const CopyHeal& h : std::as_const(to_heal)) {
                if (end == CopyRunEnd::aborted || stopped)
                    events.failed(h.n, {}, h.reason);
                else
                    stopped = heal(h);
            }
            // Comes after the healing, which needs stopped still unset to go on after a cancelled
            // run.
            if (end != CopyRunEnd::finished) {
                store.update(id, [&](ProgressRecord& r) { r.log.append(QStringLiteral("已取消。")); });
                stopped = true;
            }
            i += static_cast<int>(plan.pieces.size());
            continue;
        }
        if (smart && smart_cut_may_cut(s, shape)) {
            const SmartEnd end = smart->cut(id, seg, n, total, work, store, abort);
            // Any other end falls through to the re-encode below, under the same piece number.
            if (end == SmartEnd::done || end == SmartEnd::aborted) {
                stopped = end == SmartEnd::aborted;
                ++i;
                continue;
            }
        }
        const PieceEnd end = shape == CutShape::target_size
                                 ? cut_capped_piece(id, s, seg, n, total, work, store, abort,
                                                    reencode_drops_told)
                                 : cut_one_piece(id, s, seg, n, total, work, store, abort,
                                                 reencode_drops_told);
        // Only an abort ends the task; after a failed piece the loop goes on with the next.
        if (end == PieceEnd::aborted)
            stopped = true;
        ++i;
    }

    // The status tells how the task ended, file_status how its pieces did: with three pieces, two
    // written and one failed, the status is completed and file_status is failed. A record already
    // marked cancelled keeps that status, even if the piece under way was finished.
    store.update(id, [&](ProgressRecord& r) {
        if (stopped && aborting(abort))
            r.status = STATUS_CANCELLED;
        else if (r.status != STATUS_CANCELLED)
            r.status = STATUS_COMPLETED;
        // Set on a cancelled task too: it means that the work is over, not that all pieces exist.
        r.current_pct = 100;
        r.file_status = ended_file_status(r.pieces);
        r.log.append(QString(40, QLatin1Char('=')));
        r.log.append(QStringLiteral("分割完成：成功 ") + QString::number(r.success)
                     + QStringLiteral(" 个，失败 ") + QString::number(r.fail) + QStringLiteral(" 个"));
        r.log.append(QStringLiteral("输出目录: ") + task.outdir);
    });
}
