#pragma once
// Planning one file in the named-points mode: its list found and read, its pieces, their names,
// tags and how lossless sound is cut.

#include "batch/list_source.h"
#include "engine/media_streams.h"
#include "planning/list_plan.h"
#include "split/split_task.h"

#include <QString>
#include <QStringList>
#include <optional>

struct ListFilePlan {
    std::optional<ListPlan> plan;  // none: the file is skipped with skip_lines
    QStringList skip_lines;
    QString note;                  // where the points came from
    bool from_chapters = false;
    QList<Chapter> own_chapters;   // the file's chapters when another list gave the points
};

ListFilePlan plan_list_file(const QString& path, const QString& name, double duration,
                            const QString& pasted, const QString& pasted_origin,
                            const QString& ffmpeg_path);

// A sound file whose codec loses nothing (FLAC, PCM, WavPack, TTA, ALAC): its pieces are cut to
// the sample by writing it again in that codec.
bool is_lossless_audio(const std::optional<MediaInfo>& media, bool is_audio);

// Named points of a lossy sound file in fast mode: its inner cuts moved to the sound frames
// nearest them, where the copy then cuts. `fast` turns off when two cuts share a frame; the note,
// when there is one, says what moved or why the file is cut exactly.
struct SoundFrameSnap {
    SegmentPlan plan;
    bool fast = true;
    QString note;
};
SoundFrameSnap snap_to_sound_frames(const QString& path, const SegmentPlan& plan,
                                    const QString& ffmpeg_path);

// The task's piece labels, which name its pieces, their tags and the chapters they may carry.
void name_list_pieces(SplitTask& task, const ListFilePlan& named);
