#pragma once
// What smart cut needs to know about a source once per task: whether it can cut it at all (a codec
// whose pictures it can make again and join to copied ones, in a container that holds them), and
// the source's video packets, from which every piece's parts are planned.

#include "engine/media_streams.h"
#include "engine/packet_listing.h"
#include "split/smart/smart_source_windows.h"

#include <QSet>
#include <QString>
#include <atomic>
#include <optional>

// How the parts of a piece are joined: H.264 and HEVC through MPEG-TS, where each part carries its
// own parameter sets in the stream (the new parts' differ from the source's); VP8 and VP9 through
// WebM.
enum class SmartJoin { mpegts, webm };

struct SmartCodec {
    QString codec;    // FFmpeg's name of the source's video codec
    QString encoder;  // the encoder that makes its pictures again
    SmartJoin join = SmartJoin::mpegts;
    QString idr_units;  // the NAL unit types of pictures a decoder can start from; empty: any keyframe
    // The NAL unit type of access unit delimiters, which the MPEG-TS muxer adds to every packet:
    // packets are compared without them. Empty for codecs without NAL units.
    QString delimiter_unit;
};

// The bitstream filter that takes access unit delimiters out of the codec's packets; empty when
// the codec has none.
QString delimiter_filter(const SmartCodec& codec);

struct SmartCutSupport {
    std::optional<SmartCodec> codec;
    MediaStream video;  // the source's first moving picture
    QString reason;     // why smart cut cannot cut this source, when it cannot
};

// `ext`: the pieces' extension (the source's).
SmartCutSupport smart_cut_support(const MediaInfo& info, const QString& ext);

struct SmartCutSource {
    SmartCodec codec;
    MediaStream video;
    TimeBase tb;
    QList<ListedPacket> packets;           // the first video stream, in decoding order
    std::optional<QSet<qint64>> clean_keys;  // presentation times of IDR pictures (H.264, HEVC)
    // How many pictures at most are decoded ahead of one shown before them (0 without B-frames).
    // The new parts keep to it: a container without decoding times (Matroska) has them derived
    // from the depth the piece's first part announces, and a deeper part after it would get
    // decoding times that run backwards.
    int reorder_depth = 0;
    // The stretches listed; empty when the whole file was. `packets` starts at the file's first
    // packet only when the whole file or a stretch from its start was listed.
    QList<SourceWindow> windows;
    bool holds_file_start = true;
};

// `have` with the stretches `more` lists added: the windows, packets and IDR pictures of both.
SmartCutSource with_windows_of(const SmartCutSource& have, const SmartCutSource& more);

// The reorder depth of `video` (in decoding order): the most pictures decoded before one that are
// shown after it.
int reorder_depth(const QList<ListedPacket>& video);

// Lists the source's video packets and, for H.264 and HEVC, its IDR pictures, in one read of the
// file, or of the `windows` alone (each sought, all in one run) when there are any; the IDR listing
// passes through the file `keys_listing`, which is removed afterwards. None when a listing fails.
// `source_start`: where the source's timeline begins.
std::optional<SmartCutSource> list_smart_cut_source(const QString& source, const QString& ffmpeg_path,
                                                    const SmartCutSupport& support,
                                                    const QString& keys_listing,
                                                    const std::atomic_bool* abort,
                                                    const QList<SourceWindow>& windows = {},
                                                    double source_start = 0);
