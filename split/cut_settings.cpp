/*
 * Gathers a task's settings once into a CutSettings, from which each piece's file name, its tag
 * options and the inputs that decide its cutting method are then derived. The fields learnt from
 * the source's streams, such as needs and source_info, keep their defaults here, so a caller that
 * depends on them fills them in afterwards. Piece numbers count from 1 throughout, while the label
 * and tag lists are indexed from 0.
 */
#include "split/cut_settings.h"

#include "split/output_container.h"
#include "split/piece_names.h"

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
    // Replaces only the stem; the extension still comes from the source, and the encoder profile
    // below is chosen by it.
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
    // Without a target the cap stays 0 and the units empty, which rules out a size copy. Widening
    // comes before multiplying: 2048 MB is 2147483648 bytes, one more than a 32-bit int holds.
    if (task.target_mb > 0) {
        s.size_cap = static_cast<qint64>(task.target_mb) * 1024 * 1024;
        s.size_units = task.size_units;
    }
    s.quality = quality_preset(task.quality);
    s.target_mb = task.target_mb;
    s.profile = encoder_profile_for(s.ext, s.is_audio);
    s.piece_labels = task.piece_labels;
    s.piece_tags = task.piece_tags;
    s.lossless_audio = task.lossless_audio;
    s.list_from_chapters = task.list_from_chapters;
    s.last_piece_ends_early = task.last_piece_ends_early;
    s.source_chapters = task.source_chapters;
    return s;
}

QString piece_file_name(const CutSettings& s, SegmentLabel label, int n)
{
    // A listed name takes precedence over the head and tail names; a position past the list falls
    // through to them.
    if (n >= 1 && n <= s.piece_labels.size())
        return list_piece_names(s.stem, s.ext, s.piece_labels).at(n - 1);
    QString base;
    if (label == SegmentLabel::head)
        base = s.stem + QStringLiteral("_head");
    else if (label == SegmentLabel::tail)
        base = s.stem + QStringLiteral("_tail");
    else
        return part_file_name(s.stem, s.ext, n);
    return s.ext.isEmpty() ? base : base + QLatin1Char('.') + s.ext;
}

QStringList piece_metadata_args(const CutSettings& s, int n)
{
    QStringList out;
    if (s.mode != SplitMode::list)
        return out;
    // A piece beyond the tag list gets empty tags and so adds no options.
    const PieceTags t = n >= 1 && n <= s.piece_tags.size() ? s.piece_tags.at(n - 1) : PieceTags{};
    const auto tag = [&out](const char* key, const QString& value) {
        if (!value.isEmpty())
            out << QStringLiteral("-metadata") << QLatin1String(key) + QLatin1Char('=') + value;
    };
    tag("title", t.title);
    tag("artist", t.artist);
    tag("album", t.album);
    tag("date", t.date);
    tag("genre", t.genre);
    if (t.track > 0)
        tag("track", QString::number(t.track));
    return out;
}

QStringList piece_tag_args(const CutSettings& s, int n)
{
    QStringList out = piece_metadata_args(s, n);
    if (s.list_from_chapters)  // set in the named-points mode only
        out << QStringLiteral("-map_chapters") << QStringLiteral("-1");
    return out;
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
    in.lossless_audio = lossless_audio;
    return in;
}
