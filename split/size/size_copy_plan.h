#pragma once
// Planning a lossless cut by size: every packet's size and keyframe flag, in the order the cutting
// run's segment muxer will see them, from an MP4-family file's sample tables
// (split/size/size_units_from_index.h) or else from one pass over the source's packets (read, not
// decoded); the pieces are then packed from those sizes (planning/size_plan.h).

#include "engine/media_streams.h"
#include "planning/size_plan.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

inline constexpr qint64 BYTES_PER_MB = 1024 * 1024;

// The streams a stream copy of this source carries, as "-map 0:N" options, and the position among
// them of the stream the copy splits at (the first moving picture; for a sound file the first
// sound). None when the source holds no such stream.
struct SizeListingStreams {
    QStringList maps;
    int reference = -1;
};
std::optional<SizeListingStreams> size_listing_streams(const MediaInfo& info, const QString& ext,
                                                       bool is_audio);

// The listing's command line: read exactly as the cutting run reads the source, every packet of
// the copied streams listed ("-f framecrc") on standard error, which the program reads line by line.
// With first_seconds, only the packets of the source's first seconds are listed.
QStringList size_listing_args(const QString& path, const SizeListingStreams& streams,
                              double first_seconds = 0);

// Turns the listing's lines into stretches: each keyframe of the reference stream starts one.
class SizeUnitReader {
public:
    explicit SizeUnitReader(int reference_stream) : reference_(reference_stream) {}
    // A line of the listing.
    void read(const QString& line);
    // One packet, in the order the cutting run's muxer is handed them: `seconds`, its presentation
    // time, starts a stretch when it is a keyframe of the reference stream.
    void add(int stream, double seconds, bool key, qint64 size);
    // False when a line could not be read or no packet of the reference stream was listed.
    bool ok() const { return ok_ && !units_.isEmpty(); }
    const QList<SizeUnit>& units() const { return units_; }

private:
    int reference_;
    bool ok_ = true;
    QMap<int, std::pair<qint64, qint64>> time_bases_;
    QList<SizeUnit> units_;
};

// Lists the packets of the whole source and reads them into stretches; none when the listing failed.
std::optional<QList<SizeUnit>> size_units_from_listing(const QString& path, const QString& ffmpeg_path,
                                                       const SizeListingStreams& streams,
                                                       const std::atomic_bool* stop);

struct SizeCopyPlanning {
    std::optional<SizePlan> plan;  // none when the packets could not be listed
    QList<SizeUnit> units;
};

// Sizes the source's packets and plans pieces of at most cap_mb MB. `stop` ends the listing early.
// With reencode_big, a keyframe interval over the cap by itself gets pieces of its own to be
// re-encoded (planning/size_plan.h) instead of leaving the plan empty.
SizeCopyPlanning plan_size_copy(const QString& path, const QString& ffmpeg_path,
                                const MediaInfo& info, bool is_audio, double duration, int cap_mb,
                                const std::atomic_bool* stop = nullptr, bool reencode_big = false);

// The planning notes of a plan with re-encoded stretches: one line per stretch.
QStringList size_big_interval_notes(const SegmentPlan& plan, int cap_mb);

// The log line of a source in which one stretch alone is over the cap.
QString size_copy_impossible_text(const SizePlan& plan, bool is_audio, int cap_mb);
