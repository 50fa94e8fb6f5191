#pragma once
// The FFmpeg runs of one smart-cut piece: the head and the tail made again with the source's own
// codec and format, the middle copied packet for packet (split off by FFmpeg's segment muxer, which
// hands each packet to exactly one file), and the parts joined with the source's sound copied once
// over the whole piece. Every run keeps the source's own timestamps (-copyts), so that the parts'
// times are those the plan was made from.

#include "planning/smart_cut_plan.h"
#include "split/encode/quality_presets.h"
#include "split/smart/smart_cut_source.h"

#include <QString>
#include <QStringList>

struct SmartCutJob {
    QString ffmpeg_path;
    QString source;
    double source_start = 0;  // where the source's timeline begins: -ss counts from there
    SmartCutSource src;
    SmartCutPlan plan;
    QualityPreset quality;
    bool to_end = false;   // the piece runs to the source's end
    double end = 0;        // the piece's planned end (unused when to_end)
    QString ext;           // the pieces' extension
    QStringList output_tags;  // what the joined piece is told about itself ("-metadata …")
};

// "ts" or "webm": the extension of the parts.
QString smart_part_ext(const SmartCutJob& job);

enum class SmartEdge { head, tail };

// The encoder's arguments for an edge: codec, quality level, pixel format and profile of the source.
QStringList smart_encoder_args(const SmartCutJob& job, SmartEdge edge);

// One run that writes the parts of the piece: the head's pictures re-encoded into `head` and the
// tail's into `tail` (each only when the plan has one), and the middle's packets split off into
// files named by `middle_pattern` ("…/s1m%d.ts"), of which the middle is number
// smart_middle_index(job).
QStringList smart_parts_command(const SmartCutJob& job, const QString& head,
                                const QString& middle_pattern, const QString& tail);
int smart_middle_index(const SmartCutJob& job);

// The concat list of the parts (names relative to the list's folder): every part but the last
// with its exact duration, so that each part begins where the one before it ends.
QString smart_concat_list(const QStringList& part_names, const QList<double>& durations);

// Joins the parts listed in `list_path` with the source's sound and subtitles from the piece's
// first picture on, into the piece's container.
QStringList smart_join_command(const SmartCutJob& job, const QString& list_path, const QString& output);
