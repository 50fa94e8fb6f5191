/*
 * Carries a file's named points from list to task. plan_file calls plan_list_file first and skips
 * the file when it gives no plan, then snaps the inner cuts of lossy sound in fast mode, and names
 * the pieces once the task is filled.
 */
#include "batch/list_file_plan.h"

#include "engine/chapters.h"
#include "engine/sound_frames.h"
#include "planning/list_snap.h"

ListFilePlan plan_list_file(const QString& path, const QString& name, double duration,
                            const QString& pasted, const QString& pasted_origin,
                            const QString& ffmpeg_path)
{
    ListFilePlan out;
    const ListSource source = find_cut_list(path, duration, pasted, pasted_origin, ffmpeg_path);
    if (!source.list) {
        out.skip_lines = list_skip_lines(name, source);
        return out;
    }
    out.plan = plan_from_cut_list(*source.list, duration);
    out.from_chapters = source.from_chapters;
    // Pieces cut at other points still carry the chapters inside them, so those are read too.
    if (!out.from_chapters)
        out.own_chapters = read_chapters(path, ffmpeg_path).value_or(QList<Chapter>());
    out.note = QStringLiteral("切点来自") + source.origin + QStringLiteral("，共 ")
               + QString::number(out.plan->plan.size()) + QStringLiteral(" 段");
    return out;
}

bool is_lossless_audio(const std::optional<MediaInfo>& media, bool is_audio)
{
    // Without stream information the codec is unknown, so the file counts as lossy.
    if (!is_audio || !media)
        return false;
    const QString codec = first_audio_codec(*media);
    return codec == QLatin1String("flac") || codec.startsWith(QLatin1String("pcm_"))
           || codec == QLatin1String("wavpack") || codec == QLatin1String("tta")
           || codec == QLatin1String("alac");
}

SoundFrameSnap snap_to_sound_frames(const QString& path, const SegmentPlan& plan,
                                    const QString& ffmpeg_path)
{
    // A single piece has no inner cut to move, so the frames need not be listed.
    if (plan.size() < 2)
        return {plan, true, {}};
    const std::optional<QList<double>> frames = list_sound_frames(path, ffmpeg_path);
    if (!frames)
        return {plan, true, QStringLiteral("读不出音频帧的位置：每段从切点之后的第一个音频帧开始")};
    const ListSnap snap = snap_list_to_sound_frames(plan, *frames);
    // An unusable snap hands back the plan as it came with fast off, which the caller takes over
    // as its cut method.
    return {snap.usable ? snap.plan : plan, snap.usable, snap.note};
}

// Needs named.plan to be set. Labels are rebuilt from the tags in order, so label n and tag n
// belong to the same piece.
void name_list_pieces(SplitTask& task, const ListFilePlan& named)
{
    task.piece_labels.clear();
    for (const PieceTags& t : named.plan->tags)
        task.piece_labels << t.title;
    task.piece_tags = named.plan->tags;
    task.list_from_chapters = named.from_chapters;
    task.source_chapters = named.own_chapters;
}
