#include "split/cut_settings.h"

#include "split/output_container.h"

#include <QFileInfo>

namespace {

bool takes_part_in_copy_plan(const CutSettings& s, SegmentLabel label)
{
    return s.body_copy && label == SegmentLabel::body && s.mode != SplitMode::manual
           && s.mode != SplitMode::size;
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
    s.smart_cut = task.smart_cut && !task.is_audio;
    for (const Segment& seg : task.segments) {
        if (seg.label == SegmentLabel::head || seg.label == SegmentLabel::tail) {
            s.has_trim = true;
            break;
        }
    }
    s.size_copy = s.mode == SplitMode::size && task.fast_mode && !s.has_trim
                  && !task.size_units.isEmpty() && task.target_mb > 0;
    if (s.size_copy) {
        s.size_cap = static_cast<qint64>(task.target_mb) * 1024 * 1024;
        s.size_units = task.size_units;
    }
    s.force_reencode = task.fast_mode && !s.size_copy
                       && (s.has_trim || s.mode == SplitMode::manual || s.mode == SplitMode::size);
    s.quality = quality_preset(task.quality);
    s.target_mb = task.target_mb;
    s.profile = encoder_profile_for(s.ext, s.is_audio);
    return s;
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
        return s.size_copy ? CutShape::stream_copy : CutShape::target_size;
    const bool forced = takes_part_in_copy_plan(s, label) ? false : s.force_reencode;
    return s.fast_mode && !forced ? CutShape::stream_copy : CutShape::accurate;
}

bool smart_cut_may_cut(const CutSettings& s, CutShape shape)
{
    return s.smart_cut && (shape == CutShape::accurate || shape == CutShape::manual);
}
