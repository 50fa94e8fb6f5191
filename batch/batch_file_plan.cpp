#include "batch/batch_file_plan.h"

#include "batch/keyframes_ahead.h"
#include "batch/list_file_plan.h"
#include "batch/mode_params.h"
#include "batch/output_folder.h"
#include "batch/size_plan_ahead.h"
#include "engine/keyframe_windows.h"
#include "engine/keyframes.h"
#include "engine/media_kind.h"
#include "engine/picture_end.h"
#include "engine/probe.h"
#include "engine/text_format.h"
#include "engine/time_size_text.h"
#include "planning/keyframe_snap.h"
#include "planning/picture_tail.h"
#include "planning/piece_method.h"
#include "planning/segment_plans.h"
#include "planning/trim_copy_plan.h"
#include "split/output_container.h"
#include "split/size/size_copy_plan.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

QString default_output_dir(const QString& source)
{
    return QDir::toNativeSeparators(
        QDir(QFileInfo(source).absolutePath()).filePath(QStringLiteral("_分割结果")));
}

// How far before the end the picture's end is looked for, and the longest last piece looked at.
constexpr double PICTURE_END_LOOK_BACK = 5.0;

QString task_id_for(int i)
{
    return QStringLiteral("w") + QString::number(i).rightJustified(3, QLatin1Char('0'));
}

QString detail(const QString& name, const QString& text)
{
    return QStringLiteral("  ") + name + QStringLiteral("：") + text;
}

// Writes the skip lines of the file being planned; they are its skip reason too.
std::nullopt_t skip(BatchPlanning& w, const QStringList& lines)
{
    QStringList reason;
    for (const QString& line : lines) {
        w._log(line);
        reason << line.trimmed();
    }
    w.skip_reason = reason.join(QLatin1Char(' '));
    return std::nullopt;
}

}  // namespace

std::optional<SplitTask> plan_file(BatchPlanning& w, int i, const BatchSettings& b,
                                   OutputNameGuard& names)
{
    FileEntry& entry = w.files[i];
    const QString path = entry.path;
    const QString name = base_name(path);

    // 1-2. A fresh duration, with the one from the list as fallback; the keyframes near the cuts
    // the list's duration gives, or the sizes of 按大小, are looked for meanwhile.
    SplitParams params;
    std::optional<std::future<KeyframesAhead>> ahead = start_keyframes_ahead(entry, b, w.ffmpeg, w.stop);
    std::optional<SizePlanAhead> sized_ahead = start_size_plan_ahead(entry, b, w.ffmpeg, w.stop);
    const RobustDuration probed = probe_duration_robust(path, w.ffmpeg, entry.dur);
    if (ahead && probed.media)
        keep_keyframes_ahead(ahead->get(), *probed.media);
    if (!probed.note.isEmpty())
        w._log(detail(name, probed.note));
    if (probed.duration > 0)
        entry.dur = probed.duration;
    if (probed.media)
        entry.media = probed.media;
    const double dur = probed.duration;
    entry.is_audio = is_audio_media(probed.media, is_audio_file(path));

    // 3. No duration.
    if (dur <= 0) {
        return skip(w, {QStringLiteral("跳过：") + path,
                        QStringLiteral("    原因：读不出这个文件的时长。建议先用播放器确认能正常播放；若播放正常仍不行，请把这一行日志截图发客服。"),
                        QStringLiteral("    诊断：引擎=") + w.ffmpeg + QStringLiteral(" ｜ 文件大小=")
                            + format_size(static_cast<double>(entry.size))});
    }
    if (const std::optional<QString> why = unwritable_container_reason(path, w.ffmpeg))
        return skip(w, {QStringLiteral("跳过 ") + name + QStringLiteral("：") + *why});

    const double head = b.trim_head ? b.trim_head_s : 0;
    const double tail = b.trim_tail ? b.trim_tail_s : 0;

    // 4-5. The plan.
    SegmentPlan plan;
    std::optional<ListFilePlan> named;
    if (b.mode == SplitMode::list) {
        named = plan_list_file(path, name, dur, b.cut_list, b.cut_list_origin, w.ffmpeg);
        if (!named->plan)
            return skip(w, named->skip_lines);
        w._log(detail(name, named->note));
        plan = named->plan->plan;
    } else if (b.mode == SplitMode::scene) {
        const QList<double> cuts = w.scene_cuts.value(path);
        if (cuts.isEmpty()) {
            return skip(w, {QStringLiteral("跳过 ") + name
                            + QStringLiteral("：没有切点（请先点「检测场景切点」）")});
        }
        plan = build_scene_segments(cuts, dur, head, tail);
    } else {
        params = mode_params(b, entry.size, probed.media);
        plan = calculate_segments(b.mode, dur, probed.bitrate, params);
    }

    // A bare video stream has no timestamps a copy could be cut by: every mode re-encodes it.
    bool fast = b.fast;
    if (fast && !copy_cuts_by_timestamps(probed.media, entry.is_audio)) {
        fast = false;
        w._log(detail(name, QStringLiteral("这是没有封装的视频流（%1），没有可靠的时间戳，流拷贝切不准 ⇒ 改用「精确切割（重编码）」，稍慢但切点百分百准。")
                                .arg(probed.media->format)));
    }

    // Size mode in fast mode: planned from the packets' real sizes and copied losslessly, so no
    // bitrate is needed. When the packets cannot be listed, the plan above is re-encoded.
    // Named points have no head or tail of their own.
    const bool has_trim = (b.trim_head || b.trim_tail) && !named;
    QList<SizeUnit> size_units;
    if (tries_size_copy(b.mode, fast, has_trim) && probed.media) {
        // With smart cut, a keyframe interval over the size by itself is re-encoded alone.
        const std::optional<SizeCopyPlanning> early =
            sized_ahead ? size_plan_ahead_result(*sized_ahead, probed) : std::nullopt;
        const SizeCopyPlanning sized = early ? *early
                                             : plan_size_copy(path, w.ffmpeg, *probed.media, entry.is_audio,
                                                              dur, b.segment_mb, w.stop, b.smart_cut);
        if (sized.plan && sized.plan->plan.isEmpty()) {
            return skip(w, {QStringLiteral("跳过 ") + name + QStringLiteral("：")
                            + size_copy_impossible_text(*sized.plan, entry.is_audio, b.segment_mb)});
        }
        if (sized.plan) {
            plan = sized.plan->plan;
            size_units = sized.units;
            for (const QString& note : size_big_interval_notes(plan, b.segment_mb))
                w._log(detail(name, note));
        } else if (!w.stopped()) {
            w._log(detail(name, QStringLiteral("读不出数据包大小，按大小改用重编码 + 目标码率")));
        }
    }

    // A last piece in the sound that runs on past the picture joins the piece before it. Only a
    // short last piece is looked at: the look lists the last seconds' packets.
    if (plan.size() >= 2 && !named && !entry.is_audio && probed.media && has_moving_picture(*probed.media)
        && plan.last().duration() < PICTURE_END_LOOK_BACK) {
        const std::optional<double> end =
            picture_end(path, w.ffmpeg, dur, probed.media->start, PICTURE_END_LOOK_BACK);
        if (const std::optional<SegmentPlan> joined = end ? join_pictureless_last(plan, *end) : std::nullopt) {
            w._log(detail(name, QStringLiteral("最后一段 ") + fixed_decimal(plan.last().start, 3) + QStringLiteral(" - ")
                                    + fixed_decimal(plan.last().end, 3) + QStringLiteral(" 秒没有画面（画面到 ")
                                    + fixed_decimal(*end, 3) + QStringLiteral(" 秒为止），并入上一段")));
            plan = *joined;
        }
    }

    // 6. Nothing to cut.
    if (plan.isEmpty()) {
        return skip(w, {QStringLiteral("跳过 ") + name + QStringLiteral("：未生成片段 —— ")
                        + explain_no_segments(b.mode, params, dur, probed.bitrate)});
    }

    // 7-9. Fast or accurate, with the inner cuts on keyframes where that works.
    w.asked = plan;
    double plan_duration = 0.0;
    if (b.mode == SplitMode::duration)
        plan_duration = b.segment_seconds;
    else if (b.mode == SplitMode::equal)
        plan_duration = dur / std::max(1, b.parts);
    // Only the keyframes near the cuts are needed; the fresh probe has read the header already,
    // for the codec and container.
    const QList<double> cuts = keyframe_query_times(plan, has_trim);
    const auto list_keyframes = [&path, &w, &probed, cuts, dur]() -> KeyframeListing {
        return probed.media ? probe_keyframes_near(path, w.ffmpeg, *probed.media, cuts, dur)
                            : KeyframeListing(probe_keyframes(path, w.ffmpeg));
    };
    KeyframeDecision decision = apply_keyframe_snap(
        plan, b.mode, plan_duration, entry.is_audio, fast, has_trim, list_keyframes);
    const bool lossless = named && is_lossless_audio(probed.media, entry.is_audio);
    if (named && entry.is_audio && decision.fast && !lossless) {
        const SoundFrameSnap snap = snap_to_sound_frames(path, decision.plan, w.ffmpeg);
        decision.plan = snap.plan;
        decision.fast = snap.fast;
        if (!snap.note.isEmpty())
            decision.notes << snap.note;
    }
    plan = decision.plan;
    for (const QString& note : decision.notes)
        w._log(detail(name, note));

    // 10. Trimmed: exact head and tail, stream-copied body pieces when the keyframes allow it.
    bool body_copy = false;
    if (fast_check(b.mode, decision.fast, entry.is_audio, has_trim) == FastCheck::trimmed_copy) {
        try {
            const TrimCopyResult trimmed = prepare_trim_copy_plan(plan, list_keyframes().times);
            if (trimmed.usable && trimmed.plan) {
                plan = *trimmed.plan;
                body_copy = true;
            }
            w._log(detail(name, trimmed.note));
        } catch (const std::exception& e) {
            w._log(detail(name, QStringLiteral("提速方案不可用（")
                                    + left_chars(QString::fromUtf8(e.what()), 50)
                                    + QStringLiteral("）⇒ 按原方式精确切割")));
        }
    }

    // A start given up meanwhile creates nothing.
    if (w.stopped())
        return std::nullopt;

    // 11-12. The output folder, created now (a dry run only asks whether it could be).
    const QString outdir = b.out_dir.isEmpty() ? default_output_dir(path) : b.out_dir;
    if (const std::optional<QString> error =
            w.dry_run ? folder_creatable(outdir) : create_folder(outdir)) {
        return skip(w, {QStringLiteral("跳过 ") + path + QStringLiteral("：无法创建输出目录（")
                            + left_chars(*error, 80) + QStringLiteral("）"),
                        QStringLiteral("    建议：在「输出目录」里点「选择…」挑一个可写的文件夹。")});
    }

    // 13. The task.
    SplitTask task;
    task.task_id = task_id_for(i);
    task.filepath = path;
    task.outdir = outdir;
    task.segments = plan;
    task.fast_mode = decision.fast;
    task.lossless_audio = lossless;
    task.quality = b.quality;
    task.is_audio = entry.is_audio;
    task.split_mode = b.mode;
    task.target_mb = b.mode == SplitMode::size ? b.segment_mb : 0;
    task.body_copy = body_copy;
    task.smart_cut = b.smart_cut;
    task.extra_log = {QStringLiteral("输出目录：") + outdir};
    task.source_info = probed.media;
    task.size_units = size_units;

    if (named)
        name_list_pieces(task, *named);
    // A list's last range may stop before the file does ("start,end,label").
    task.last_piece_ends_early = named && plan.last().end < dur - 0.05;
    // Never write a piece over a source file of the list or over a piece of this batch.
    task.output_stem = names.choose_stem(task);
    if (!task.output_stem.isEmpty()) {
        w._log(detail(name, QStringLiteral("输出文件名会覆盖源文件或本批次的其他输出，改用「")
                                + task.output_stem + QStringLiteral("」作文件名")));
    }
    return task;
}

QList<SplitTask> plan_batch(BatchPlanning& w, const BatchSettings& b,
                            const std::function<void(const PlannedFile&)>& file_done)
{
    QStringList sources;
    sources.reserve(w.files.size());
    for (const FileEntry& e : std::as_const(w.files))
        sources << e.path;
    OutputNameGuard names(sources);
    QList<SplitTask> tasks;
    for (int i = 0; i < w.files.size() && !w.stopped(); ++i) {
        w.lines.clear();
        w.skip_reason.clear();
        w.asked.clear();
        PlannedFile done;
        done.index = i;
        try {
            done.task = plan_file(w, i, b, names);
        } catch (const std::exception& e) {
            done.task.reset();
            skip(w, {QStringLiteral("跳过 ") + base_name(w.files[i].path)
                     + QStringLiteral("：出错了（") + left_chars(QString::fromUtf8(e.what()), 80)
                     + QStringLiteral("）")});
        }
        if (done.task)
            tasks << *done.task;
        done.entry = w.files[i];
        done.lines = w.lines;
        done.skip_reason = done.task ? QString() : w.skip_reason;
        done.asked = w.asked;
        if (file_done)
            file_done(done);
    }
    return tasks;
}
