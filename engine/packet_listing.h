#pragma once
// FFmpeg's per-packet listing ("-c copy -f framecrc"): every packet of the listed streams with its
// timestamps, key flag and checksum, read without decoding. Smart cut plans its parts from the
// source's listing and proves a written piece by the piece's own.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

struct TimeBase {
    qint64 num = 1;
    qint64 den = 1;
    double seconds(qint64 ts) const { return static_cast<double>(ts) * num / den; }
};

struct ListedPacket {
    int stream = 0;
    qint64 dts = 0;
    qint64 pts = 0;  // the decoding time when the container gives no presentation time
    qint64 duration = 0;
    qint64 size = 0;
    QString hash;    // "0x1a2b3c4d", the packet's Adler-32
    uint flags = 1;  // FFmpeg's packet flags: bit 0 is the keyframe; others (disposable, …) vary

    bool key() const { return flags & 1u; }
};

struct PacketListing {
    QMap<int, TimeBase> time_bases;  // per listed stream
    QList<ListedPacket> packets;     // in the order of the file

    QList<ListedPacket> of_stream(int stream) const;
};

// None when the text is not such a listing.
std::optional<PacketListing> parse_packet_listing(const QString& text);

// "-v error -i PATH" then each of `maps` as "-map M", the streams copied, with `bsf` on the video
// when given, listed on standard output.
QStringList packet_listing_args(const QString& path, const QStringList& maps,
                                const QString& video_bsf = QString());

// The output half of those arguments, for a run that reads its input for more than the listing:
// each of `maps` as "-map M", the streams copied (with `video_bsf`), listed into `target`.
QStringList packet_listing_output(const QStringList& maps, const QString& video_bsf, const QString& target);

// Runs the listing; none when FFmpeg failed or printed no readable listing.
std::optional<PacketListing> list_packets(const QString& path, const QString& ffmpeg_path,
                                          const QStringList& maps,
                                          const QString& video_bsf = QString(),
                                          const std::atomic_bool* abort = nullptr);
