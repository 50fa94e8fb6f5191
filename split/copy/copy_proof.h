#pragma once
// The look at stream-copied pieces that proves them: the FLAC header's length rewritten, the
// header read back by FFmpeg, and the opening pictures decoded. A piece the segment muxer has
// closed is looked at on a thread beside the cut while FFmpeg writes the next one, so that when
// the run ends only its last pieces are left to look at.

#include "engine/media_streams.h"

#include <QHash>
#include <QList>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Pieces the background look takes into one FFmpeg run at the most.
inline constexpr int LOOK_BATCH = 3;

// How many looks run beside the cut at once: the cores the cut leaves free, at least one.
int background_looks();

// How many of `queued` pieces one background look takes, with `looks` of them running: its share,
// between one and LOOK_BATCH. A look that falls behind catches up with one FFmpeg run for several
// pieces; one that keeps pace takes each piece alone, so that no batch begun just before the cut
// ends holds up its end.
int look_batch_size(qsizetype queued, int looks);

// One written piece to look at.
struct PieceToLook {
    int index = 0;          // the piece's index in its run
    QString file;
    double seconds = 0;     // its length by the segment muxer's list (for a FLAC header)
    int start_pictures = 0;  // it starts inside the source: this many opening pictures are decoded
};

// What the look found for one piece.
struct PieceLook {
    std::optional<MediaInfo> probe;
    QString flac_error;   // why the FLAC header could not be rewritten; empty when it was
    QString start_error;  // the decoder's first complaint about the opening; empty when clean
};

// Looks at the given pieces as one batch: one header read and one decode run for all of them.
QHash<int, PieceLook> look_at_pieces(const QList<PieceToLook>& pieces, const QString& ffmpeg_path,
                                     bool flac);

// The same, with the pieces shared out among as many FFmpeg runs side by side as the machine has
// cores: for the pieces left when the cut has ended and nothing else runs.
QHash<int, PieceLook> look_side_by_side(const QList<PieceToLook>& pieces, const QString& ffmpeg_path,
                                        bool flac);

class PieceLooker {
public:
    PieceLooker(const QString& ffmpeg_path, bool flac) : ffmpeg_path_(ffmpeg_path), flac_(flac) {}
    ~PieceLooker();
    PieceLooker(const PieceLooker&) = delete;
    PieceLooker& operator=(const PieceLooker&) = delete;

    // Hands a closed piece to the background look. Each piece is handed over once at most.
    void add(const PieceToLook& piece);

    // Looks at `rest`, and at what the background look has not begun, here while the background
    // look finishes its batch, then gives what was found for every piece.
    QHash<int, PieceLook> finish(const QList<PieceToLook>& rest);

    // Ends the background look without looking at what it was handed and not begun.
    void drop();

private:
    void work();
    void stop_threads();

    const QString ffmpeg_path_;
    const bool flac_;
    const int looks_ = background_looks();
    std::mutex mutex_;
    std::condition_variable wake_;
    QList<PieceToLook> queue_;
    bool done_ = false;
    int started_ = 0;  // background looks begun (the threads below), under the mutex
    int waiting_ = 0;  // of those, the ones not looking at pieces now
    QHash<int, PieceLook> found_;  // by the background looks, under the mutex
    std::vector<std::thread> threads_;  // touched only by the thread that calls add() and finish()
};
