/*
 * Settles whether a source's video can be smart cut, then lists the packets such a cut works from.
 * smart_cut_support comes first: it picks the video stream and fills in either a codec or the
 * reason against it. list_smart_cut_source takes that result and gives nothing when there is no
 * codec, when a listing fails or when the stream has no packets.
 */
#include "split/smart_cut_source.h"

namespace {

std::optional<SmartCodec> codec_for(const QString& codec)
{
    if (codec == QLatin1String("h264"))
        return SmartCodec{codec, QStringLiteral("libx264"), SmartJoin::mpegts, QStringLiteral("5"), QStringLiteral("9")};
    if (codec == QLatin1String("hevc"))
        return SmartCodec{codec, QStringLiteral("libx265"), SmartJoin::mpegts, QStringLiteral("19-20"), QStringLiteral("35")};
    if (codec == QLatin1String("vp9"))
        return SmartCodec{codec, QStringLiteral("libvpx-vp9"), SmartJoin::webm, QString(), QString()};
    if (codec == QLatin1String("vp8"))
        return SmartCodec{codec, QStringLiteral("libvpx"), SmartJoin::webm, QString(), QString()};
    return std::nullopt;
}

// Matroska takes both kinds of join. Otherwise a WebM join needs webm and an MPEG-TS join one of
// the MP4 family, so vp9 with "MP4" is turned down while h264 with it passes.
bool container_holds(const QString& ext, SmartJoin join)
{
    const QString e = ext.toLower();
    if (e == QLatin1String("mkv"))
        return true;
    if (join == SmartJoin::webm)
        return e == QLatin1String("webm");
    return e == QLatin1String("mp4") || e == QLatin1String("mov") || e == QLatin1String("m4v");
}

}  // namespace

// For h264 this gives filter_units=remove_types=9; a codec without a delimiter unit gets an empty
// filter.
QString delimiter_filter(const SmartCodec& codec)
{
    if (codec.delimiter_unit.isEmpty())
        return QString();
    return QStringLiteral("filter_units=remove_types=") + codec.delimiter_unit;
}

SmartCutSupport smart_cut_support(const MediaInfo& info, const QString& ext)
{
    SmartCutSupport out;
    for (const MediaStream& st : info.streams) {
        // Cover art is stored as a video stream too, so it must be passed over.
        if (st.kind == StreamKind::video && !st.attached_picture) {
            out.video = st;
            break;
        }
    }
    if (out.video.codec.isEmpty()) {
        out.reason = QStringLiteral("没有视频画面");
        return out;
    }
    const std::optional<SmartCodec> codec = codec_for(out.video.codec);
    if (!codec) {
        out.reason = QStringLiteral("视频编码 ") + out.video.codec + QStringLiteral(" 不支持");
        return out;
    }
    if (!container_holds(ext, codec->join)) {
        out.reason = ext.toUpper() + QStringLiteral(" 格式不支持 ") + codec->codec
                     + QStringLiteral(" 的智能剪切");
        return out;
    }
    out.codec = codec;
    return out;
}

std::optional<SmartCutSource> list_smart_cut_source(const QString& source, const QString& ffmpeg_path,
                                                    const SmartCutSupport& support,
                                                    const std::atomic_bool* abort)
{
    if (!support.codec)
        return std::nullopt;
    // FFmpeg's capital V leaves out attached pictures, in line with the stream choice in
    // smart_cut_support.
    const QStringList video{QStringLiteral("0:V:0")};
    const std::optional<PacketListing> all = list_packets(source, ffmpeg_path, video, delimiter_filter(*support.codec), abort);
    // Only one stream is mapped, so the listing numbers it 0 whatever its index in the source.
    if (!all || !all->time_bases.contains(0))
        return std::nullopt;
    SmartCutSource out;
    out.codec = *support.codec;
    out.video = support.video;
    out.tb = all->time_bases.value(0);
    out.packets = all->of_stream(0);
    if (out.packets.isEmpty())
        return std::nullopt;
    if (!out.codec.idr_units.isEmpty()) {
        // Only packets that hold a picture of these unit types come through the filter.
        const std::optional<PacketListing> idr = list_packets(
            source, ffmpeg_path, video,
            QStringLiteral("filter_units=pass_types=") + out.codec.idr_units, abort);
        // Without this listing the IDR pictures cannot be told from other keyframes, so the whole
        // result is given up.
        if (!idr)
            return std::nullopt;
        QSet<qint64> keys;
        for (const ListedPacket& p : idr->packets)
            keys.insert(p.pts);
        out.clean_keys = keys;
    }
    return out;
}
