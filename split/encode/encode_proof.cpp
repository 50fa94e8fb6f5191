/*
 * Judges whether a written piece holds the pictures and sound its source has, first from FFmpeg's
 * own output and, if that leaves it open, from the piece's streams. The needs come from the source
 * and are loosened for the last piece; the report fills line by line during the run, so a verdict
 * on it makes sense only once the run has ended. The same report also shows which source streams
 * were left out.
 */
#include "split/encode/encode_proof.h"

#include "engine/text_format.h"

#include <QRegularExpression>


PieceNeeds piece_needs(const std::optional<MediaInfo>& source, bool is_audio)
{
    if (is_audio)
        return {false, true};
    if (!source)
        return {};
    return {has_moving_picture(*source), has_audio_stream(*source)};
}

PieceNeeds last_piece_needs(const PieceNeeds& needs)
{
    PieceNeeds out = needs;
    // A source with only one kind of stream keeps its strict need. The two flags stay set, so a
    // piece with neither stream can still be named as lacking video.
    out.either = needs.video && needs.audio;
    return out;
}

void RunReport::read(const QString& line)
{
    static const QRegularExpression frame_re(QStringLiteral(R"(^\s*frame=\s*(\d+)\s)"));
    static const QRegularExpression summary_re(
        QStringLiteral(R"(^\s*video:\s*(\d+(?:\.\d+)?)\s*(?:kB|KiB)\s+audio:\s*(\d+(?:\.\d+)?)\s*(?:kB|KiB))"));
    static const QRegularExpression mapping_re(QStringLiteral(R"(^\s*Stream #0:(\d+)\S* -> #\d+:\d+)"));

    // Each statistics line overwrites the count before it, so the last one read stands.
    if (line.contains(QLatin1String("frame="))) {
        if (const QRegularExpressionMatch m = frame_re.match(line); m.hasMatch())
            video_frames = m.capturedView(1).toLongLong();
    } else if (const QRegularExpressionMatch m = summary_re.match(line); m.hasMatch()) {
        video_kb = parse_ascii_double(m.capturedView(1));
        audio_kb = parse_ascii_double(m.capturedView(2));
    } else if (const QRegularExpressionMatch m = mapping_re.match(line); m.hasMatch()) {
        const int index = m.capturedView(1).toInt();
        // An input stream mapped to several outputs is listed once.
        if (!mapped_inputs.contains(index))
            mapped_inputs.append(index);
    }
}

namespace {

PieceProof prove_by_either(const RunReport& report)
{
    // A frame count, when there is one, overrules the size: 0 frames with 3 kB of video counts as
    // no pictures.
    const bool pictures = report.video_frames ? *report.video_frames > 0 : report.video_kb && *report.video_kb > 0;
    if (pictures || (report.audio_kb && *report.audio_kb > 0))
        return PieceProof::proven;
    // No picture and not even half a kilobyte of sound: counted as the missing picture, so that
    // another way of seeking is tried.
    if (report.video_frames == 0 && report.audio_kb == 0.0)
        return PieceProof::no_video;
    return PieceProof::unknown;
}

}  // namespace

PieceProof prove_piece(const PieceNeeds& needs, const RunReport& report)
{
    if (!needs.video && !needs.audio)
        return PieceProof::unknown;
    if (needs.either)
        return prove_by_either(report);
    bool open = false;
    if (needs.video) {
        // The frame counter counts pictures encoded; the summary's size only shows whole kilobytes.
        if (report.video_frames ? *report.video_frames == 0 : report.video_kb && *report.video_kb == 0)
            return PieceProof::no_video;
        if (!report.video_frames && !(report.video_kb && *report.video_kb > 0))
            open = true;
    }
    // A size of 0 may be rounded down from real sound, so it leaves the verdict open instead of
    // giving no_audio.
    if (needs.audio && !(report.audio_kb && *report.audio_kb > 0))
        open = true;
    return open ? PieceProof::unknown : PieceProof::proven;
}

PieceProof prove_piece(const PieceNeeds& needs, const MediaInfo& piece)
{
    if (!is_playable_media(piece))
        return needs.video ? PieceProof::no_video : PieceProof::no_audio;
    // With neither stream present, this falls through to no_video below.
    if (needs.either && (has_moving_picture(piece) || has_audio_stream(piece)))
        return PieceProof::proven;
    if (needs.video && !has_moving_picture(piece))
        return PieceProof::no_video;
    if (needs.audio && !has_audio_stream(piece))
        return PieceProof::no_audio;
    return PieceProof::proven;
}

QString proof_failure_line(PieceProof proof)
{
    switch (proof) {
    case PieceProof::no_video:
        return QStringLiteral("  输出文件里没有视频画面（源文件有视频）");
    case PieceProof::no_audio:
        return QStringLiteral("  输出文件里没有声音（源文件有声音）");
    default:
        return {};
    }
}

QList<MediaStream> unmapped_streams(const MediaInfo& source, const QList<int>& mapped_inputs)
{
    QList<MediaStream> out;
    // No mapping read means nothing is known; going on would list every source stream as dropped.
    if (mapped_inputs.isEmpty())
        return out;
    for (const MediaStream& st : source.streams) {
        if (!mapped_inputs.contains(st.index))
            out.append(st);
    }
    return out;
}
