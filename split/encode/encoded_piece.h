#pragma once
// One re-encoded piece: its own FFmpeg run, written in the task's work folder, proven whole and
// only then given its final name.

#include "engine/media_streams.h"
#include "split/cut_settings.h"
#include "split/encode/encode_proof.h"
#include "split/piece_events.h"
#include "split/progress_store.h"
#include "split/split_task.h"
#include "split/work_folder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

// What became of one FFmpeg run.
enum class PieceEnd { done, failed, aborted };

struct EncodeRun {
    PieceEnd end = PieceEnd::failed;
    QStringList log;
    bool empty = false;  // the run wrote nothing worth keeping: another way of seeking may do better
    bool gave_up_on_errors = false;  // FFmpeg stopped at its share of frames it could not decode
    RunReport report;    // what FFmpeg said about its output
    QStringList why;     // the lines of the last run that say why it failed
    std::optional<Fallback> fallback;  // the run was made again another way
};

// Runs one command for a re-encoded piece. Its lines end before the piece's result line, which
// the caller records once it has given up on the piece or kept it.
// The piece's percent goes into the task's record as FFmpeg reports progress; the piece written
// at temp_path takes output_path only when FFmpeg reported no write error and the piece proves
// whole, and is removed otherwise.
EncodeRun run_piece(const QString& task_id, const CutSettings& s, const QStringList& command,
                      const QString& temp_path, const QString& output_path, const Segment& seg,
                      bool to_end, ProgressStore& store, const std::atomic_bool* abort);

// "输入寻址没有切出内容，改用输出寻址（从头解码）重试": a re-encode that cut nothing after its
// early input seek is made again decoding from the start.
Fallback input_seek_fallback();

// Records how a re-encoded piece ended: `before` and the run's lines, then its result.
void record_encode_end(const PieceEvents& events, int n, const EncodeRun& run,
                       const QString& output_path, const QStringList& before = {});

// "  目标大小: {mb}MB | 视频码率: 由总码率推算" and its kin for sound.
QString size_target_line(const CutSettings& s);

// "#0:2 数据（tmcd）、#0:3 附件（ttf）"
QString streams_text(const QList<MediaStream>& streams);

// "  重编码时略去的流：#0:0 数据（dvd_nav_packet）": FFmpeg's own choice of streams for a
// re-encode keeps one picture and one sound (and subtitles where the container takes them). Said
// by the first run of a task whose report shows its streams (*told), when it left any out.
std::optional<QString> reencode_drops_line(const CutSettings& s, const RunReport& report, bool& told);

// A re-encoded piece: one FFmpeg run of its own, written in the work folder.
// Its lines, and whether it succeeded or failed, go into the task's record; the streams FFmpeg
// leaves out of a re-encode are named once per task (reencode_drops_told).
// `shape` is the decision's for the piece unless given (a copied piece cut again exactly).
PieceEnd cut_one_piece(const QString& id, const CutSettings& s, const Segment& seg, int n,
                       int total, const WorkFolder& work, ProgressStore& store,
                       const std::atomic_bool* abort, bool& reencode_drops_told,
                       std::optional<CutShape> shape = std::nullopt);
