#pragma once
// The pictures half of a smart-cut piece's proof: which of its pictures are compared with the
// source's, how each file is read for them, and the FFmpeg run that decodes them side by side.

#include "engine/ffmpeg_run.h"
#include "split/smart/smart_cut_commands.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A keyframe of a file: where it is shown and where it is decoded, in seconds, and its place
// among the file's video packets in decoding order.
struct Keyframe {
    double shown = 0;
    double decoded = 0;
    qsizetype packet = 0;
};

// Where a file's pictures lie, on the timeline its own -ss counts from.
struct Timeline {
    QList<double> times;    // every picture, ascending
    QList<Keyframe> keys;   // every keyframe, in decoding order
    double file_start = 0;  // the file's start time: an input -ss counts from it
};

QList<double> sorted_times(const QList<ListedPacket>& packets, const TimeBase& tb);
QList<Keyframe> keyframes_of(const QList<ListedPacket>& packets, const TimeBase& tb);

struct Range {
    qsizetype from = 0, to = 0;  // pictures [from, to) of the piece, in order of showing
};

// The pictures worth decoding: the first and the last (the source's at the piece's start and just
// before its end), and the first two copied ones, which show that the middle decodes from its
// own keyframe after the new head.
QList<Range> pictures_to_check(const SmartCutPlan& plan);

// How one range of a file is read: the input's options, where its seek aims (none: the file is
// read from its start) and the trim's bounds.
struct RangeRead {
    QStringList input;
    std::optional<double> seek;
    double from = 0, to = 0;
};

// What reads are for: the proof's own, which the piece waits for, or the reference's, made while
// the piece's parts are cut.
enum class ReadUse { proof, reference };

// The reads of `file` for every range, from its known pictures and keyframes.
QList<RangeRead> reads_of(const Timeline& t, const QList<Range>& ranges, double frame, const QString& file,
                          ReadUse use = ReadUse::proof);

// The piece as its plan foresees it before it is listed, and the reads made from that; whether
// those read the piece, as it was listed, exactly as reads_of would.
Timeline foreseen_piece(const SmartCutJob& job, const Timeline& source);
QList<RangeRead> foreseen_reads(const Timeline& piece, const QList<Range>& ranges, double frame,
                                const QString& file);
bool reads_agree(const Timeline& piece, const QList<RangeRead>& reads, const QList<Range>& ranges);

// The arguments of a run that writes the source's pictures of every range, as `source` reads them,
// one after another and numbered, raw into `reference`: what the piece's pictures are compared
// with. It needs nothing of the piece, so it runs while the piece is made.
QStringList reference_args(const QList<RangeRead>& source, const QList<Range>& ranges, const QString& reference);

// The arguments of a run comparing the piece's reads with the source's pictures in `reference`,
// psnr's statistics on standard output; inputs 0 to ranges (the reference last). Further outputs
// may follow.
QStringList comparison_args(const QList<RangeRead>& piece, const QString& reference, const QList<Range>& ranges);

// Why a run of the proof tells nothing: it failed, or reported an error; none when it ran clean.
std::optional<QString> run_failure(const RunResult& r);

// What such a run says: none when every copied picture is the source's and every new one close to
// it, else why not.
std::optional<QString> judge_pictures(const SmartCutPlan& plan, const QList<Range>& ranges, const RunResult& r);
