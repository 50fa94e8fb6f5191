/*
 * Rebuilds the sample index, edits and composition offsets of an MP4's tracks from FFmpeg's trace
 * output. Lines go to read() one by one in the order printed, because edit and offset lines do not
 * name their track: they belong to the one announced just before, remembered in edit_track_ and
 * ctts_track_. A line that is recognised but cannot be parsed marks the whole trace unreadable.
 * result() then checks the collected parts against each other and gives a trace only when they
 * agree; the Mp4Track methods answer questions about one track of it.
 */
#include "split/size/mp4_index_trace.h"

#include <QStringView>

namespace {

// The message without FFmpeg's "[mov,mp4,… @ 0x…] " prefix.
QStringView message(QStringView line)
{
    // Only the first bracketed prefix goes. A message such as "track[3]…" does not begin with a
    // bracket, so its own index stays.
    line = line.trimmed();
    if (line.startsWith(QLatin1Char('['))) {
        const qsizetype close = line.indexOf(QLatin1String("] "));
        if (close > 0)
            line = line.mid(close + 2);
    }
    return line;
}

std::optional<qint64> number(QStringView text, int base = 10)
{
    // The whole text must be a number: trailing letters or a value too large for 64 bits give
    // none, not a partial result.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, base);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The number after the last space of "name value".
std::optional<qint64> value_of(QStringView field)
{
    field = field.trimmed();
    const qsizetype space = field.lastIndexOf(QLatin1Char(' '));
    return space < 0 ? std::nullopt : number(field.mid(space + 1));
}

// "track[3].edit_count = 1" and the like: the track's number and what follows " = ".
std::optional<std::pair<int, qint64>> track_value(QStringView msg)
{
    const qsizetype close = msg.indexOf(QLatin1Char(']'));
    const qsizetype equals = msg.indexOf(QLatin1String(" = "));
    // "track[" is six characters long, so a closing bracket at 6 or earlier leaves no digits. In
    // "track[3].edit_count = 1" it stands at 7, and the result is the pair 3 and 1.
    const auto track = close > 6 ? number(msg.mid(6, close - 6)) : std::nullopt;
    const auto value = equals > close ? number(msg.mid(equals + 3)) : std::nullopt;
    if (!track || !value)
        return std::nullopt;
    return std::pair<int, qint64>(static_cast<int>(*track), *value);
}

}  // namespace

void Mp4IndexTraceReader::read(const QString& line)
{
    const QStringView msg = message(line);
    if (msg.startsWith(QLatin1String("count="))) {
        // "count=1, duration=2002": one run of composition offsets of the track just announced
        const qsizetype comma = msg.indexOf(QLatin1String(", duration="));
        const auto count = comma > 6 ? number(msg.mid(6, comma - 6)) : std::nullopt;
        const auto offset = comma > 6 ? number(msg.mid(comma + 11)) : std::nullopt;
        // An offset run with no track announced cannot be placed, and dropping it would shift the
        // offsets of later samples, so the trace is given up.
        if (ctts_track_ < 0 || !count || !offset)
            trace_.readable = false;
        else
            composition_runs_[ctts_track_].append({*count, *offset});
        return;
    }
    // Any line other than a run ends the list of runs. Edit lines leave edit_track_ alone, so that
    // several can follow one announcement.
    ctts_track_ = -1;
    if (msg.startsWith(QLatin1String("duration=")) && edit_track_ >= 0) {
        // "duration=6006 time=2002 rate=1.000000": one edit of the track just announced
        const qsizetype time = msg.indexOf(QLatin1String(" time="));
        const qsizetype rate = msg.indexOf(QLatin1String(" rate="));
        // The example gives a media time of 2002 and a speed of 1.0; the edit's own duration is
        // not kept.
        const auto media_time = time > 0 && rate > time ? number(msg.mid(time + 6, rate - time - 6))
                                                        : std::nullopt;
        bool rate_ok = false;
        const double speed = rate > 0 ? msg.mid(rate + 6).toDouble(&rate_ok) : 0;
        if (!media_time || !rate_ok)
            trace_.readable = false;
        else
            trace_.tracks[edit_track_].edits.append(Mp4Edit{*media_time, speed});
        return;
    }
    edit_track_ = -1;
    if (msg.startsWith(QLatin1String("AVIndex stream "))) {
        // "AVIndex stream 0, sample 1, offset ff567, dts 1001, size 801926, distance 1, keyframe 0"
        const QList<QStringView> f = msg.split(QLatin1Char(','));
        // Each value is read only if the one before it was, so testing the last one covers all
        // five. The offset, which is hexadecimal, and the distance are not read.
        const auto stream = f.size() == 7 ? value_of(f.at(0)) : std::nullopt;
        const auto sample = stream ? value_of(f.at(1)) : std::nullopt;
        const auto dts = sample ? value_of(f.at(3)) : std::nullopt;
        const auto size = dts ? value_of(f.at(4)) : std::nullopt;
        const auto key = size ? value_of(f.at(6)) : std::nullopt;
        if (!key) {
            trace_.readable = false;
            return;
        }
        Mp4Track& track = trace_.tracks[static_cast<int>(*stream)];
        // Samples must arrive numbered from 0 without gaps or repeats: sample 1 is accepted only
        // when the track holds exactly one. Their position in the list can then stand for their
        // number.
        if (*sample != track.samples.size())
            trace_.readable = false;
        else
            track.samples.append(Mp4Sample{*dts, *size, *key != 0});
        return;
    }
    if (msg.startsWith(QLatin1String("Processing st: "))) {
        // "Processing st: 0, edit list 0 - media time: 2002, duration: 180180"
        const qsizetype comma = msg.indexOf(QLatin1Char(','));
        const qsizetype media = msg.indexOf(QLatin1String("media time: "));
        const qsizetype length = msg.indexOf(QLatin1String(", duration: "), media);
        // "Processing st: " is 15 characters long, so a comma at 15 or earlier leaves no track
        // number. The other tests require the three parts in their order, which also catches a
        // part that was not found.
        if (comma <= 15 || media <= comma || length <= media) {
            trace_.readable = false;
            return;
        }
        const auto track = number(msg.mid(15, comma - 15));
        const auto start = number(msg.mid(media + 12, length - media - 12));
        const auto span = number(msg.mid(length + 12));
        if (!track || !start || !span)
            trace_.readable = false;
        else if (*start >= 0)
            trace_.tracks[static_cast<int>(*track)].played = std::pair<qint64, qint64>(*start, *span);
        return;
    }
    if (msg.startsWith(QLatin1String("track["))) {
        const auto tv = track_value(msg);
        if (msg.contains(QLatin1String("].ctts.entries = "))) {
            if (!tv)
                trace_.readable = false;
            else
                ctts_track_ = tv->first;
        } else if (msg.contains(QLatin1String("].edit_count = "))) {
            if (!tv) {
                trace_.readable = false;
            } else {
                edit_track_ = tv->first;
                // The announced count is kept for result() to compare with the edits that really
                // followed. A repeated announcement starts the track's list afresh.
                edits_announced_[tv->first] = static_cast<int>(tv->second);
                trace_.tracks[tv->first].edits.clear();
            }
        }
        return;
    }
    // Samples in movie fragments are indexed as the fragments are read, without these lines.
    if (msg.startsWith(QLatin1String("type:'mvex'")) || msg.startsWith(QLatin1String("type:'moof'")))
        trace_.fragmented = true;
}

bool Mp4Track::shifts_evenly() const
{
    // Leading edits with media time -1 only delay the track. After them at most one edit may
    // remain, at normal speed: -1 then 2002 shifts evenly, two real edits do not, and neither does
    // an empty edit after a real one.
    qsizetype i = 0;
    while (i < edits.size() && edits.at(i).media_time == -1)
        ++i;
    return edits.size() - i <= 1 && (i == edits.size() || edits.at(i).rate == 1.0);
}

qsizetype Mp4Track::kept_samples() const
{
    if (!played)
        return samples.size();
    // Counts samples up to the first keyframe that lasts to the end of the played range or past
    // it. With played at 2002 and 180180 the end is 182182; a keyframe at index 179 with dts
    // 179179, offset 2002 and length 1001 just reaches it, so 180 samples are kept.
    const qint64 end = played->first + played->second;
    // A sample's length comes from the next one's dts, so the last is not tested; when no keyframe
    // qualifies, all samples count.
    for (qsizetype i = 0; i + 1 < samples.size(); ++i) {
        const qint64 shown = samples.at(i).dts + (composition.isEmpty() ? 0 : composition.at(i));
        const qint64 length = samples.at(i + 1).dts - samples.at(i).dts;
        if (samples.at(i).key && shown + length >= end)
            return i + 1;
    }
    return samples.size();
}

std::optional<Mp4IndexTrace> Mp4IndexTraceReader::result() const
{
    if (!trace_.readable || trace_.fragmented || trace_.tracks.isEmpty())
        return std::nullopt;
    // Offsets are expanded in a copy, so a second call does not append them twice.
    Mp4IndexTrace out = trace_;
    for (auto it = out.tracks.begin(); it != out.tracks.end(); ++it) {
        // A track without an announcement is expected to have no edits, as a missing key gives 0.
        if (it->edits.size() != edits_announced_.value(it.key()))
            return std::nullopt;
        const QList<std::pair<qint64, qint64>> runs = composition_runs_.value(it.key());
        if (runs.isEmpty())
            continue;
        // Runs of 3 samples at 1001 and 1 at 0 become 1001, 1001, 1001, 0. A run longer than the
        // samples left is refused before it is expanded.
        for (const auto& [count, offset] : runs) {
            if (count <= 0 || it->composition.size() + count > it->samples.size())
                return std::nullopt;
            for (qint64 i = 0; i < count; ++i)
                it->composition.append(offset);
        }
        // Offsets must cover every sample or be absent altogether, because kept_samples() looks
        // them up by the sample's index.
        if (it->composition.size() != it->samples.size())
            return std::nullopt;
    }
    return out;
}
