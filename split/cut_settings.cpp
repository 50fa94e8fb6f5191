#include "split/cut_settings.h"

#include "split/output_container.h"

#include <QFileInfo>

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
    if (task.target_mb > 0) {
        s.size_cap = static_cast<qint64>(task.target_mb) * 1024 * 1024;
        s.size_units = task.size_units;
    }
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

MethodInputs CutSettings::method_inputs() const
{
    MethodInputs in;
    in.mode = mode;
    in.fast = fast_mode;
    in.has_trim = has_trim;
    in.body_copy = body_copy;
    in.smart_cut = smart_cut;
    in.size_copy_possible = !size_units.isEmpty() && size_cap > 0;
    return in;
}
