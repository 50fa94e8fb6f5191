/*
 * Turns the text FFmpeg prints about its inputs into MediaInfo values and answers questions about
 * them. For one path, probe_media_info runs FFmpeg and gives its error output to parse_media_info,
 * which walks the lines and hands each stream line to parse_stream. For several paths,
 * probe_media_infos starts as many runs as unreadable files force on it, and input_sections cuts
 * the text by input so that the same parser can read each part. The small queries further down
 * work on a finished MediaInfo alone, and parse_output_stats reads a statistics line of a writing
 * run independently of the rest.
 */
#include "engine/media_streams.h"

#include "engine/ffmpeg_run.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <string>

namespace {

// The whole text must be a number: from_chars stops at the first character it cannot use, so
// comparing its end pointer with the end of the text refuses "12x". Empty text is refused through
// the error code. The locale plays no part, so the decimal separator is a point on every system.
std::optional<double> number(QStringView text)
{
    const std::string s = text.toString().toStdString();
    double v = 0;
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

StreamKind kind_of(QStringView word)
{
    if (word == u"Video")
        return StreamKind::video;
    if (word == u"Audio")
        return StreamKind::audio;
    if (word == u"Subtitle")
        return StreamKind::subtitle;
    if (word == u"Data")
        return StreamKind::data;
    if (word == u"Attachment")
        return StreamKind::attachment;
    // "Unknown", which the stream pattern also admits, ends up here.
    return StreamKind::unknown;
}

// "h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709), 320x240 [SAR 1:1 DAR 4:3], 25 fps"
// split at the commas that are not inside parentheses or brackets.
QStringList top_level_fields(const QString& text)
{
    QStringList fields;
    // Counts the brackets open at the current character. In "yuv420p(tv, bt709), 320x240" the
    // first comma is at depth 1 and stays inside its field, the second is at depth 0 and splits. A
    // stray closing bracket leaves the depth at 0; a negative depth would stop every later comma
    // from splitting.
    int depth = 0;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('(') || c == QLatin1Char('['))
            ++depth;
        else if ((c == QLatin1Char(')') || c == QLatin1Char(']')) && depth > 0)
            --depth;
        else if (c == QLatin1Char(',') && depth == 0) {
            fields.append(text.mid(from, i - from).trimmed());
            from = i + 1;
        }
    }
    // The last field has no comma behind it. This append also keeps the list from being empty,
    // even for empty text, and parse_stream relies on that when it takes the first field.
    fields.append(text.mid(from).trimmed());
    return fields;
}

// Expects a match of the stream pattern in parse_media_info: group 1 is the stream number, group 2
// the kind, group 3 the description. Codec, tag and profile come from the first field; size and
// rates are found by their shape in the later ones. Whatever is not found keeps its default.
MediaStream parse_stream(const QRegularExpressionMatch& m)
{
    MediaStream st;
    st.index = m.capturedView(1).toInt();
    st.kind = kind_of(m.capturedView(2));
    const QString rest = m.captured(3);
    st.attached_picture = rest.contains(QLatin1String("(attached pic)"));

    const QStringList fields = top_level_fields(rest);
    const QString& first = fields.first();
    st.codec = first.section(QLatin1Char(' '), 0, 0);
    // The " / 0x" part tells a tag from a profile: in "h264 (High) (avc1 / 0x31637661)" the
    // pattern passes over "(High)" and captures "avc1".
    static const QRegularExpression tag_re(QStringLiteral(R"(\(([^()/]+?) / 0x[0-9A-Fa-f]+\))"));
    if (const QRegularExpressionMatch t = tag_re.match(first); t.hasMatch())
        st.tag = t.captured(1).trimmed();

    // Only the parenthesis right after the codec name can be the profile, and a slash inside rules
    // it out, so for "aac (mp4a / 0x6134706D)" the profile stays empty instead of taking the tag.
    static const QRegularExpression profile_re(QStringLiteral(R"(^\S+ \(([^()/]+)\))"));
    if (const QRegularExpressionMatch pr = profile_re.match(first); pr.hasMatch())
        st.profile = pr.captured(1).trimmed();

    if (st.kind == StreamKind::video) {
        static const QRegularExpression pix_re(QStringLiteral(R"(^([a-z0-9_]+)(?:\(|$))"));
        if (fields.size() > 1)
            if (const QRegularExpressionMatch px = pix_re.match(fields.at(1)); px.hasMatch())
                st.pixel_format = px.captured(1);
        // Six digits at most keep toInt within range. The number pair must be followed by a blank
        // or the end, as in "320x240 [SAR 1:1 DAR 4:3]", which gives 320 and 240.
        static const QRegularExpression size_re(QStringLiteral(R"(^(\d{1,6})x(\d{1,6})(?:\s|$))"));
        for (qsizetype i = 1; i < fields.size(); ++i) {
            if (const QRegularExpressionMatch s = size_re.match(fields.at(i)); s.hasMatch()) {
                st.width = s.capturedView(1).toInt();
                st.height = s.capturedView(2).toInt();
                break;
            }
        }
        // "25 fps" is the stream's own rate; "25 tbr" FFmpeg's guess when the stream states none.
        static const QRegularExpression fps_re(QStringLiteral(R"(^(\d+(?:\.\d+)?)(k?) (fps|tbr)$)"));
        // The unit is the outer loop so that "fps" is looked for in all fields before "tbr" is
        // tried; with the loops swapped, whichever came first in the line would win. A rate above
        // 0 ends both searches.
        for (const char* unit : {"fps", "tbr"}) {
            for (qsizetype i = 1; i < fields.size() && st.fps == 0; ++i) {
                // "29.97 fps" gives 29.97, and "1k tbr" gives 1 * 1000 = 1000.
                const QRegularExpressionMatch f = fps_re.match(fields.at(i));
                if (f.hasMatch() && f.capturedView(3) == QLatin1String(unit))
                    st.fps = number(f.capturedView(1)).value_or(0) * (f.capturedView(2).isEmpty() ? 1 : 1000);
            }
        }
    }
    if (st.kind == StreamKind::audio) {
        static const QRegularExpression rate_re(QStringLiteral(R"(^(\d{1,7}) Hz$)"));
        for (qsizetype i = 1; i < fields.size() && st.sample_rate == 0; ++i) {
            if (const QRegularExpressionMatch r = rate_re.match(fields.at(i)); r.hasMatch())
                st.sample_rate = r.capturedView(1).toInt();
        }
    }
    return st;
}

}  // namespace

// One pass over the lines; those that fit no pattern are skipped. Text that describes no input
// therefore gives an empty MediaInfo, not an error.
MediaInfo parse_media_info(const QString& text)
{
    static const QRegularExpression duration_re(
        QStringLiteral(R"(^\s*Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?))"));
    static const QRegularExpression start_re(QStringLiteral(R"(, start: (-?\d+(?:\.\d+)?))"));
    // Between the number and the colon a stream may carry an id in brackets and a language:
    // "Stream #0:1[0x2](eng): Audio: aac" gives 1, "Audio" and "aac". Only input 0 matches, which
    // is why input_sections renumbers the others.
    static const QRegularExpression stream_re(QStringLiteral(
        R"(^\s*Stream #0:(\d+)(?:\[[^\]]*\])?(?:\([^)]*\))?: (Video|Audio|Subtitle|Data|Attachment|Unknown): (.*)$)"));

    MediaInfo info;
    bool seen_duration = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        // Only the input is described; anything after it is about outputs.
        if (l.startsWith(QLatin1String("Output #")) || l.startsWith(QLatin1String("Stream mapping:")))
            break;
        if (info.format.isEmpty() && l.startsWith(QLatin1String("Input #"))) {
            // The format names are joined by bare commas, so the first comma with a blank after it
            // is the one behind the input number. "Input #0, mov,mp4, from 'a.mp4':" gives
            // "mov,mp4".
            const qsizetype comma = l.indexOf(QStringLiteral(", "));
            const qsizetype from = l.lastIndexOf(QStringLiteral(", from "));
            if (comma >= 0 && from > comma)
                info.format = l.mid(comma + 2, from - comma - 2);
        }
        if (!seen_duration && l.startsWith(QLatin1String("Duration:"))) {
            // Set before the value is read, so the first such line settles the matter even when it
            // says "N/A".
            seen_duration = true;
            if (const QRegularExpressionMatch d = duration_re.match(l); d.hasMatch()) {
                const auto h = number(d.capturedView(1));
                const auto mi = number(d.capturedView(2));
                const auto s = number(d.capturedView(3));
                // "00:01:02.50" gives 0 * 3600 + 1 * 60 + 2.5 = 62.5 seconds.
                if (h && mi && s)
                    info.duration = *h * 3600 + *mi * 60 + *s;
            }
            // Read apart from the duration, so "Duration: N/A, start: 0.50" still yields a start
            // of 0.5.
            if (const QRegularExpressionMatch st = start_re.match(l); st.hasMatch())
                info.start = number(st.capturedView(1)).value_or(0);
            continue;
        }
        if (const QRegularExpressionMatch m = stream_re.match(l); m.hasMatch())
            info.streams.append(parse_stream(m));
    }
    return info;
}

std::optional<MediaInfo> probe_media_info(const QString& path, const QString& ffmpeg_path,
                                          int timeout_ms)
{
    if (ffmpeg_path.isEmpty())
        return std::nullopt;
    // FFmpeg describes the input and then complains that no output was given (exit code 1).
    const RunResult r = run_whole(ffmpeg_path, {QStringLiteral("-hide_banner"), QStringLiteral("-i"), path},
                                  Capture::stderr_only, timeout_ms);
    // The exit code is not tested, since a good description also ends in failure. An error message
    // counts as output too: for a file FFmpeg could not open, the answer is then a MediaInfo
    // without streams, which is_playable_media refuses.
    if (r.end != RunEnd::exited || r.err.isEmpty())
        return std::nullopt;
    return parse_media_info(r.err);
}

namespace {

// The part of FFmpeg's text about input k, its stream numbers written as those of input 0.
QList<QString> input_sections(const QString& text)
{
    QList<QString> sections;
    static const QRegularExpression input_re(QStringLiteral(R"(^Input #(\d+), )"));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch m = input_re.match(line); m.hasMatch()) {
            // Inputs must be numbered 0, 1, 2 and so on without a gap, so that a section's place
            // in the list is its input's number. The first number out of turn ends the reading.
            if (m.captured(1).toInt() != sections.size())
                break;
            sections.append(QString());
        }
        // Lines ahead of the first input belong to no section.
        if (sections.isEmpty())
            continue;
        QString l = line;
        // For the third input, "Stream #2:1: Audio" becomes "Stream #0:1: Audio", the only form
        // parse_media_info accepts.
        l.replace(QStringLiteral("Stream #") + QString::number(sections.size() - 1) + QLatin1Char(':'),
                  QStringLiteral("Stream #0:"));
        sections.last() += l + QLatin1Char('\n');
    }
    return sections;
}

}  // namespace

QList<MediaInfo> parse_media_infos(const QString& text)
{
    QList<MediaInfo> infos;
    for (const QString& section : input_sections(text))
        infos.append(parse_media_info(section));
    return infos;
}

QList<std::optional<MediaInfo>> probe_media_infos(const QStringList& paths, const QString& ffmpeg_path,
                                                  int timeout_ms)
{
    // Starts with no answer for each path; the runs below fill in those they get, at the path's
    // own place.
    QList<std::optional<MediaInfo>> out(paths.size());
    qsizetype next = 0;
    while (!ffmpeg_path.isEmpty() && next < paths.size()) {
        QStringList args{QStringLiteral("-hide_banner")};
        for (qsizetype i = next; i < paths.size(); ++i)
            args << QStringLiteral("-i") << paths.at(i);
        // The time-out holds for each run, not for all of them together.
        const RunResult r = run_whole(ffmpeg_path, args, Capture::stderr_only, timeout_ms);
        // Answers from earlier runs are kept; this run's paths stay without one.
        if (r.end != RunEnd::exited)
            break;
        const QList<MediaInfo> infos = parse_media_infos(r.err);
        const qsizetype described = infos.size();
        for (qsizetype k = 0; k < described; ++k)
            out[next + k] = infos.at(k);
        if (next + described >= paths.size())
            break;
        // With five paths of which the third cannot be opened, the first run describes two, next
        // becomes 0 + 2 + 1 = 3, and a second run covers the last two. The added 1 also moves the
        // loop on when a run describes nothing.
        next += described + 1;  // FFmpeg stopped at this one: it stays without an answer
    }
    return out;
}

bool is_playable_media(const MediaInfo& info)
{
    return info.duration && *info.duration > 0 && !info.streams.isEmpty();
}

// Both labels must be there, but their values need not be readable: "size=N/A time=N/A" gives a
// result with both members empty, not none.
std::optional<OutputStats> parse_output_stats(const QString& line)
{
    if (!line.contains(QLatin1String("time=")) || !line.contains(QLatin1String("size=")))
        return std::nullopt;
    // A negative time ("time=-00:00:01.98") does not match: the output's packets lie before its
    // start, which proves nothing.
    static const QRegularExpression time_re(QStringLiteral(R"(\btime=(\d+):(\d+):(\d+(?:\.\d+)?))"));
    // "size=   207kB", "Lsize=     207kB" (the last line of a video run), "size=  1024KiB".
    static const QRegularExpression size_re(QStringLiteral(R"(size=\s*(\d+(?:\.\d+)?)\s*(?:kB|KiB))"));
    OutputStats stats;
    if (const QRegularExpressionMatch t = time_re.match(line); t.hasMatch()) {
        const auto h = number(t.capturedView(1));
        const auto mi = number(t.capturedView(2));
        const auto s = number(t.capturedView(3));
        if (h && mi && s)
            stats.time = *h * 3600 + *mi * 60 + *s;
    }
    if (const QRegularExpressionMatch z = size_re.match(line); z.hasMatch())
        stats.size_kb = number(z.capturedView(1));
    return stats;
}

bool stats_show_media(const OutputStats& stats)
{
    // A value that could not be read counts as no proof of media.
    return stats.time && *stats.time > 0 && stats.size_kb && *stats.size_kb > 0;
}

bool has_moving_picture(const MediaInfo& info)
{
    for (const MediaStream& st : info.streams) {
        if (st.kind == StreamKind::video && !st.attached_picture)
            return true;
    }
    return false;
}

bool has_audio_stream(const MediaInfo& info)
{
    for (const MediaStream& st : info.streams) {
        if (st.kind == StreamKind::audio)
            return true;
    }
    return false;
}

QString first_audio_codec(const MediaInfo& info)
{
    for (const MediaStream& st : info.streams) {
        if (st.kind == StreamKind::audio)
            return st.codec;
    }
    return {};
}

// A size FFmpeg did not print is 0 by 0 and so counts as even. 853x480 is odd because of its
// width.
bool has_odd_frame_size(const MediaInfo& info)
{
    for (const MediaStream& st : info.streams) {
        if (st.kind == StreamKind::video && !st.attached_picture
            && (st.width % 2 != 0 || st.height % 2 != 0))
            return true;
    }
    return false;
}

QString stream_kind_text(StreamKind kind)
{
    switch (kind) {
    case StreamKind::video:
        return QStringLiteral("视频");
    case StreamKind::audio:
        return QStringLiteral("音频");
    case StreamKind::subtitle:
        return QStringLiteral("字幕");
    case StreamKind::data:
        return QStringLiteral("数据");
    case StreamKind::attachment:
        return QStringLiteral("附件");
    case StreamKind::unknown:
        break;
    }
    return QStringLiteral("未知");
}

// The first moving picture alone decides: 25 fps gives 0.04, and when its rate is unknown the
// answer is 0 even if a later stream states one. Check for 0 before dividing by the result.
double picture_seconds(const std::optional<MediaInfo>& info)
{
    if (!info)
        return 0;
    for (const MediaStream& st : info->streams) {
        if (st.kind == StreamKind::video && !st.attached_picture)
            return st.fps > 0 ? 1.0 / st.fps : 0;
    }
    return 0;
}

bool is_elementary_video(const MediaInfo& info)
{
    static const QStringList bare{QStringLiteral("mpegvideo"), QStringLiteral("h264"), QStringLiteral("hevc"),
                                  QStringLiteral("m4v"), QStringLiteral("cavsvideo"), QStringLiteral("vc1")};
    // Compares the whole format text, so a list of names such as "mov,mp4" does not match through
    // one of its parts.
    return bare.contains(info.format);
}
