#pragma once
// How a re-encoded piece finds its start and its end in the source.
//
// Seeking on the input is fast but can miss: on an MPEG program stream FFmpeg lands late (the
// piece loses its first frames), near the end of some WebM files it finds nothing at all. Seeking
// on the output is exact but decodes from the file's start. A piece far into the file takes both:
// the input is sought to a whole second a few seconds early, and the output drops the rest. The
// timestamps are kept as the source has them (-copyts) so that the output's start is the source's
// own time, not one shifted by wherever the input seek landed.
//
// A re-encoded piece then starts at zero by itself: FFmpeg takes the output's start time off every
// encoded stream alike, so sound and picture keep the source's distance. Nothing may shift it
// further: "-avoid_negative_ts make_zero" shifts by the first packet, which moves the picture by
// the encoder's reordering delay and parts it from the sound, and an output offset of minus the
// start puts the piece before zero, where an MP4 records no length at all.

#include "planning/segment.h"

#include <QString>
#include <QStringList>

// How far before the piece's start the input is sought.
inline constexpr double EARLY_SEEK_SECONDS = 5;

// How much longer than the piece FFmpeg's own limit ("-t", "-to") is. FFmpeg counts that limit
// from the first picture it keeps, not from the piece's start, and rounds it to the stream's time
// base: a piece whose first picture lies after its start took pictures of the next piece, and at
// coarse time bases (Ogg, AVI) pictures fell between two pieces. The filters end each piece
// exactly instead (piece_end_filters), on the same time line and with the same rounding as the
// next piece's start; the limit only stops streams no filter ends.
inline constexpr double END_MARGIN_SECONDS = 1;

enum class SeekMethod {
    early_input,  // input sought a few seconds early, then the output (the usual way)
    output_only,  // the output alone: decodes from the start (a piece that came out empty)
};

enum class PieceLimit {
    length,     // "-t" with the piece's duration
    stop_time,  // "-to" with the piece's end time
};

struct SeekRequest {
    QString source;
    Segment seg;
    double source_start = 0;  // where the source's timeline begins ("start:" of its header)
    bool to_end = false;      // the piece runs to the input's end: no end is given
    PieceLimit end = PieceLimit::length;
    double min_output_seek = 0.001;  // an output start below this is no seek at all
    bool seek_at_minimum = true;     // a start equal to min_output_seek still seeks
    SeekMethod method = SeekMethod::early_input;
};

// The arguments from the first seek to the end of the piece, the input among them:
//   start 0:                 -i S [-t D+M | -to E+M]
//   start within the lead:   -i S -ss F(start) [-t D+M | -to E+M]
//   later starts:            -copyts -ss F(whole second) -i S -ss T(start) [-t D+M | -to T(end)+M]
// where T is the time on the source's own timeline (its start added), in seconds with six
// decimals, and M is END_MARGIN_SECONDS.
QStringList reencode_seek_args(const SeekRequest& r);

// The piece's end as the filters see the timestamps (the time line -ss is given on), to the same
// precision as a start; empty when the piece runs to the input's end.
QString piece_end_time(const SeekRequest& r);

// The input is sought before the piece's start, which output seeking alone would not do.
bool seeks_input(const SeekRequest& r);

