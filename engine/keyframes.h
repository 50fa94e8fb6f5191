#pragma once
// Keyframe listing: the times at which a stream copy can start cleanly, cached per file for the
// whole run of the program. The times come from the container's own keyframe flags on the packets
// of the first moving-picture stream, read without decoding and kept at full precision: a time
// rounded to the millisecond can fall just before its keyframe, and a cut placed there would
// start one keyframe early. They are on the same time line as every cut of the program (the
// input's timestamps, with missing presentation times generated as the cutting runs do).

#include "engine/keyframe_listing.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

struct MediaInfo;

// Raised when FFmpeg's packet listing cannot be read; callers fall back to re-encoding.
class KeyframeListingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int KEYFRAME_TIMEOUT_MS = 900000;

// The keyframe times in seconds, ascending and without repeats, of FFmpeg's per-packet listing
// ("-f framecrc": a "#tb" line, then "stream, dts, pts, duration, size, hash[, F=0x..]" per
// packet; a packet that is not a keyframe carries flags without the lowest bit). A packet without
// a presentation time counts by its decoding time. Throws KeyframeListingError.
QList<double> parse_keyframe_packets(const QString& listing);

enum class MissingPts { use_dts, refuse };

// The same per listed stream, indexed by the stream's number in the listing. With `refuse`, a
// keyframe without a presentation time makes it throw.
QList<QList<double>> parse_keyframe_streams(const QString& listing, MissingPts missing);

// The codec of the stream a listing reads: the first video stream that is not a cover picture;
// empty when the header names none.
QString listed_video_codec(const MediaInfo& info);

// The keyframes listed of a file in this run of the program, whole or in stretches.
std::optional<KeyframeListing> cached_keyframe_listing(const QString& filepath);
// Adds a listing to what is known of the file; gives all that is known now.
KeyframeListing remember_keyframe_listing(const QString& filepath, const KeyframeListing& listing);

enum class KeyPackets { only, all };

// For a codec whose keyframe flag also marks pictures a decoder cannot start from, the unit types
// of the pictures it can ("5", IDR pictures, for H.264; IDR and BLA pictures without skipped
// leading pictures for HEVC, whose CRA pictures open GOPs), in the form of FFmpeg's
// "filter_units=pass_types=" option. Empty for a codec whose keyframes all are clean.
QString clean_entry_units(const QString& codec);

// The FFmpeg arguments of the listing: the first video stream that is not a cover picture,
// stream-copied into the per-packet listing on standard output; with `only`, the packets that
// are not keyframes are dropped before they reach the listing; with `clean_units`, the packets
// that hold no picture of those unit types.
QStringList keyframe_listing_args(const QString& filepath, KeyPackets packets = KeyPackets::only,
                                  const QString& clean_units = QString());

// The clean keyframes of the file's first moving picture: its header is read first for the
// codec. Empty when there is no engine or FFmpeg could not run; may throw KeyframeListingError.
QList<double> probe_keyframes(const QString& filepath, const QString& ffmpeg_path);
// The same with another time-out for the FFmpeg run (KEYFRAME_TIMEOUT_MS above).
QList<double> probe_keyframes(const QString& filepath, const QString& ffmpeg_path,
                              int timeout_ms);
// The same for a file whose header the caller has read already: the codec is taken from it.
QList<double> probe_keyframes(const QString& filepath, const QString& ffmpeg_path,
                              const MediaInfo& header);
