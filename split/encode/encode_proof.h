#pragma once
// Whether a freshly written piece holds what its source promises: pictures when the source has a
// moving picture, sound when it has sound. A piece with neither, or with sound but no picture
// (a remainder shorter than a frame, a seek that found nothing), is no piece.

#include "engine/media_streams.h"

#include <QList>
#include <QString>
#include <optional>

// What a piece must hold.
struct PieceNeeds {
    bool video = false;
    bool audio = false;
    bool either = false;  // one of the two proves the piece
};

// What the piece that runs to the source's end must hold. The source's sound often runs past its
// last picture (or its pictures past its sound), and a last stretch beyond one stream's end holds
// only the other: either proves it.
PieceNeeds last_piece_needs(const PieceNeeds& needs);

// From the source's streams; an audio task's pieces need sound alone. Without the source's streams
// nothing is known to be needed.
PieceNeeds piece_needs(const std::optional<MediaInfo>& source, bool is_audio);

// What FFmpeg says about its output at the end of a run: the last statistics line
// ("frame=   50 fps=… Lsize=     207kB time=…") and the summary
// ("video:190kB audio:16kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: …").
struct RunReport {
    std::optional<qint64> video_frames;  // "frame=" of the last statistics line
    std::optional<double> video_kb;      // of the summary
    std::optional<double> audio_kb;
    QList<int> mapped_inputs;            // input streams of the "Stream mapping:" section

    // Takes in one line of FFmpeg's error output.
    void read(const QString& line);
};

enum class PieceProof {
    proven,
    no_video,  // the source has a moving picture, the piece none
    no_audio,  // the source has sound, the piece none
    unknown,   // the report leaves it open (sound under half a kilobyte prints as "0kB")
};

PieceProof prove_piece(const PieceNeeds& needs, const RunReport& report);

// The same question answered by the piece's own streams, when the report left it open.
PieceProof prove_piece(const PieceNeeds& needs, const MediaInfo& piece);

// The failure line of a piece that lacks what its source has; empty for the other verdicts.
QString proof_failure_line(PieceProof proof);

// The source's streams that a run did not map to its output.
QList<MediaStream> unmapped_streams(const MediaInfo& source, const QList<int>& mapped_inputs);
