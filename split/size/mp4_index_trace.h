#pragma once
// What the MP4 demuxer tells of a file's sample tables when it opens it at "-v trace": every
// sample's decoding time, size and sync flag, each track's composition offsets and edit list.
// Reading the header is enough for that, so a file of gigabytes is sized without reading it.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

struct Mp4Sample {
    qint64 dts = 0;  // in the track's time scale, before the edit list
    qint64 size = 0;
    bool key = false;
};

struct Mp4Edit {
    qint64 media_time = -1;  // -1: an empty edit, which only delays what follows
    double rate = 1;
};

struct Mp4Track {
    QList<Mp4Sample> samples;   // in decoding order
    QList<qint64> composition;  // one offset per sample when the track has them (ctts)
    QList<Mp4Edit> edits;
    // The span of media the edit that plays it covers, in the track's time scale, as the demuxer
    // reckons it; none without such an edit.
    std::optional<std::pair<qint64, qint64>> played;  // (media time, duration)

    // How many samples the demuxer keeps: it stops after the first keyframe that reaches the end
    // of the played span.
    qsizetype kept_samples() const;

    // Whether the edit list moves every sample by the same time: empty edits, then at most one
    // that plays the media at its own speed.
    bool shifts_evenly() const;
};

struct Mp4IndexTrace {
    QMap<int, Mp4Track> tracks;  // by stream index
    bool fragmented = false;     // movie fragments: their samples are not in the header's tables
    bool readable = true;        // false when a line of the tables could not be read
};

// Reads the trace line by line, as FFmpeg prints it on standard error.
class Mp4IndexTraceReader {
public:
    void read(const QString& line);
    // The tables read, or none when they cannot be trusted: a line not understood, samples out of
    // order or missing, composition offsets that do not cover the samples, movie fragments.
    std::optional<Mp4IndexTrace> result() const;

private:
    Mp4IndexTrace trace_;
    QMap<int, QList<std::pair<qint64, qint64>>> composition_runs_;  // (count, offset) per track
    QMap<int, int> edits_announced_;
    int ctts_track_ = -1;  // the track whose composition entries the next lines are
    int edit_track_ = -1;  // the track whose edits the next lines are
};
